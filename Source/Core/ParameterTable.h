#pragma once

#include "Core/ParameterSnapshot.h"
#include "Engine/WorkingValues.h"

#include <array>
#include <atomic>
#include <cstddef>

// Every parameter, once: what hosts see, what the editor shows and where the engine takes it.
// Plain data, free of the framework, so that anything may read it; the layout, the identifiers,
// the per-block update and the snapshot are all built from it.

// Position in the layout, which is also the order hosts see and the order of the table's rows.
enum class ParamIndex
{
    mode,
    predelayMs,
    decaySec,
    size,
    diffusion,
    lowCutHz,
    highCutHz,
    damping,
    epicEngine,
    modRateHz,
    modDepth,
    stereoWidth,
    wetDry,
    inputGainDb,
    outputGainDb,
    bypass
};

inline constexpr int parameterCount = 16;

constexpr std::size_t indexOf (ParamIndex parameter) noexcept { return static_cast<std::size_t> (parameter); }

// The texts of the "mode" choice, by index; also what the engine reads as 0, 1, 2.
inline constexpr std::array<const char*, 3> reverbModeNames { "Room", "Hall", "Cave" };

struct ParameterInfo
{
    enum class Kind
    {
        choice,
        number,
        toggle
    };

    // The framework's range: positions are ((v − min) / (max − min))^skew, values snap to step.
    struct Range
    {
        float min, max, step, skew;
    };

    // For the editor's value text only; hosts see no unit label.
    struct Display
    {
        const char* unit;
        int decimals;
    };

    // Where the working value (min + normalised × (max − min)) goes: a float field takes it as it
    // is, the int field (the choice index) truncates it. A parameter without a field (bypass) is
    // read by the block frame itself.
    struct EngineField
    {
        float WorkingValues::*number = nullptr;
        std::atomic<float> ParameterSnapshot::*publishedNumber = nullptr;
        int WorkingValues::*index = nullptr;
        std::atomic<int> ParameterSnapshot::*publishedIndex = nullptr;

        constexpr bool exists() const noexcept { return number != nullptr || index != nullptr; }

        void write (WorkingValues& values, float workingValue) const noexcept
        {
            if (number != nullptr)
                values.*number = workingValue;
            else if (index != nullptr)
                values.*index = static_cast<int> (workingValue);
        }

        void publish (const WorkingValues& values, ParameterSnapshot& snapshot) const noexcept
        {
            if (number != nullptr)
                (snapshot.*publishedNumber).store (values.*number, std::memory_order_relaxed);
            else if (index != nullptr)
                (snapshot.*publishedIndex).store (values.*index, std::memory_order_relaxed);
        }

        void fetch (const ParameterSnapshot& snapshot, WorkingValues& values) const noexcept
        {
            if (number != nullptr)
                values.*number = (snapshot.*publishedNumber).load (std::memory_order_relaxed);
            else if (index != nullptr)
                values.*index = (snapshot.*publishedIndex).load (std::memory_order_relaxed);
        }
    };

    ParamIndex index;
    const char* id; // stored projects and presets rely on this exact spelling
    const char* name;
    Kind kind;
    Range range;
    float defaultValue; // real value; the choice index; 0 or 1 for a toggle
    Display display;
    EngineField engine;
};

namespace ParameterTableRows
{
constexpr ParameterInfo::EngineField into (float WorkingValues::*field, std::atomic<float> ParameterSnapshot::*published)
{
    return { field, published, nullptr, nullptr };
}

constexpr ParameterInfo::EngineField into (int WorkingValues::*field, std::atomic<int> ParameterSnapshot::*published)
{
    return { nullptr, nullptr, field, published };
}

using P = ParamIndex;
using K = ParameterInfo::Kind;

// The engine field and the snapshot field of one name, so that the two cannot be crossed.
#define NIMBARA_ENGINE_FIELD(name) into (&WorkingValues::name, &ParameterSnapshot::name)

// clang-format off
inline constexpr std::array<ParameterInfo, parameterCount> table { {
    // index, id, display name, kind, { min, max, step, skew }, default, { unit, decimals }, engine field
    { P::mode,         "mode",         "Reverb Mode",  K::choice, { 0.0f, 2.0f, 1.0f, 1.0f },        0.0f,     { "", 0 },
      NIMBARA_ENGINE_FIELD (mode) },
    { P::predelayMs,   "predelayMs",   "Predelay",     K::number, { 0.0f, 200.0f, 0.1f, 0.6f },      10.0f,    { "ms", 1 },
      NIMBARA_ENGINE_FIELD (predelayMs) },
    { P::decaySec,     "decaySec",     "Decay Time",   K::number, { 0.5f, 30.0f, 0.05f, 0.5f },      1.8f,     { "s", 2 },
      NIMBARA_ENGINE_FIELD (decaySec) },
    { P::size,         "size",         "Space Size",   K::number, { 10.0f, 150.0f, 0.5f, 1.0f },     100.0f,   { "%", 0 },
      NIMBARA_ENGINE_FIELD (size) },
    { P::diffusion,    "diffusion",    "Diffusion",    K::number, { 0.0f, 100.0f, 0.5f, 1.0f },      70.0f,    { "%", 0 },
      NIMBARA_ENGINE_FIELD (diffusion) },
    { P::lowCutHz,     "lowCutHz",     "Low Cut",      K::number, { 20.0f, 1000.0f, 1.0f, 0.4f },    120.0f,   { "Hz", 0 },
      NIMBARA_ENGINE_FIELD (lowCutHz) },
    { P::highCutHz,    "highCutHz",    "High Cut",     K::number, { 1000.0f, 20000.0f, 5.0f, 0.4f }, 14000.0f, { "Hz", 0 },
      NIMBARA_ENGINE_FIELD (highCutHz) },
    { P::damping,      "damping",      "Damping",      K::number, { 0.0f, 100.0f, 0.5f, 1.0f },      30.0f,    { "%", 0 },
      NIMBARA_ENGINE_FIELD (damping) },
    { P::epicEngine,   "epicEngine",   "Epic Engine",  K::number, { 0.0f, 100.0f, 0.5f, 1.0f },      0.0f,     { "%", 0 },
      NIMBARA_ENGINE_FIELD (epicEngine) },
    { P::modRateHz,    "modRateHz",    "Mod Rate",     K::number, { 0.1f, 5.0f, 0.01f, 0.5f },       0.5f,     { "Hz", 2 },
      NIMBARA_ENGINE_FIELD (modRateHz) },
    { P::modDepth,     "modDepth",     "Mod Depth",    K::number, { 0.0f, 100.0f, 0.5f, 1.0f },      12.0f,    { "%", 0 },
      NIMBARA_ENGINE_FIELD (modDepth) },
    { P::stereoWidth,  "stereoWidth",  "Stereo Width", K::number, { 0.0f, 150.0f, 0.5f, 1.0f },      100.0f,   { "%", 0 },
      NIMBARA_ENGINE_FIELD (stereoWidth) },
    { P::wetDry,       "wetDry",       "Mix",          K::number, { 0.0f, 100.0f, 0.5f, 1.0f },      30.0f,    { "%", 0 },
      NIMBARA_ENGINE_FIELD (wetDry) },
    { P::inputGainDb,  "inputGainDb",  "Input Gain",   K::number, { -12.0f, 12.0f, 0.1f, 1.0f },     0.0f,     { "dB", 1 },
      NIMBARA_ENGINE_FIELD (inputGainDb) },
    { P::outputGainDb, "outputGainDb", "Output Gain",  K::number, { -12.0f, 12.0f, 0.1f, 1.0f },     0.0f,     { "dB", 1 },
      NIMBARA_ENGINE_FIELD (outputGainDb) },
    { P::bypass,       "bypass",       "Bypass",       K::toggle, { 0.0f, 1.0f, 1.0f, 1.0f },        0.0f,     { "", 0 },
      {} }, // no engine field: the block frame reads bypass itself
} };
// clang-format on

#undef NIMBARA_ENGINE_FIELD
} // namespace ParameterTableRows

inline constexpr const auto& parameterTable = ParameterTableRows::table;

constexpr const ParameterInfo& infoOf (ParamIndex parameter) noexcept { return parameterTable[indexOf (parameter)]; }

//==============================================================================
namespace ParameterTableChecks
{
constexpr bool rowsFollowTheIndex()
{
    for (std::size_t i = 0; i < parameterTable.size(); ++i)
        if (indexOf (parameterTable[i].index) != i)
            return false;

    return true;
}

constexpr bool sameField (const ParameterInfo::EngineField& a, const ParameterInfo::EngineField& b)
{
    return (a.number != nullptr && a.number == b.number) || (a.index != nullptr && a.index == b.index)
           || (a.publishedNumber != nullptr && a.publishedNumber == b.publishedNumber)
           || (a.publishedIndex != nullptr && a.publishedIndex == b.publishedIndex);
}

// Distinct fields, and as many rows with a field as WorkingValues has fields: every field of the
// engine's input is fed, and published, by exactly one parameter.
constexpr bool everyEngineFieldFedOnce()
{
    std::size_t rowsWithField = 0;

    for (std::size_t i = 0; i < parameterTable.size(); ++i)
    {
        const auto& field = parameterTable[i].engine;
        if (! field.exists())
            continue;

        ++rowsWithField;

        for (std::size_t j = i + 1; j < parameterTable.size(); ++j)
            if (sameField (field, parameterTable[j].engine))
                return false;
    }

    return rowsWithField * sizeof (float) == sizeof (WorkingValues)
           && rowsWithField * sizeof (std::atomic<float>) == sizeof (ParameterSnapshot);
}

static_assert (parameterTable.size() == indexOf (ParamIndex::bypass) + 1, "one row per parameter");
static_assert (rowsFollowTheIndex(), "row i must describe ParamIndex i");
static_assert (everyEngineFieldFedOnce(), "each WorkingValues and snapshot field belongs to exactly one row");
static_assert (sizeof (int) == sizeof (float) && sizeof (std::atomic<int>) == sizeof (std::atomic<float>));
} // namespace ParameterTableChecks
