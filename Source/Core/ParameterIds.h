#pragma once

#include "Core/ParameterTable.h"

// The parameter identifiers by name, taken from the parameter table: the one link between the
// editor, the bank files, the host state and the engine.
namespace ParameterIds
{
inline constexpr const char* mode = infoOf (ParamIndex::mode).id;
inline constexpr const char* predelayMs = infoOf (ParamIndex::predelayMs).id;
inline constexpr const char* decaySec = infoOf (ParamIndex::decaySec).id;
inline constexpr const char* size = infoOf (ParamIndex::size).id;
inline constexpr const char* diffusion = infoOf (ParamIndex::diffusion).id;
inline constexpr const char* lowCutHz = infoOf (ParamIndex::lowCutHz).id;
inline constexpr const char* highCutHz = infoOf (ParamIndex::highCutHz).id;
inline constexpr const char* damping = infoOf (ParamIndex::damping).id;
inline constexpr const char* epicEngine = infoOf (ParamIndex::epicEngine).id;
inline constexpr const char* modRateHz = infoOf (ParamIndex::modRateHz).id;
inline constexpr const char* modDepth = infoOf (ParamIndex::modDepth).id;
inline constexpr const char* stereoWidth = infoOf (ParamIndex::stereoWidth).id;
inline constexpr const char* wetDry = infoOf (ParamIndex::wetDry).id;
inline constexpr const char* inputGainDb = infoOf (ParamIndex::inputGainDb).id;
inline constexpr const char* outputGainDb = infoOf (ParamIndex::outputGainDb).id;
inline constexpr const char* bypass = infoOf (ParamIndex::bypass).id;

inline constexpr int count = parameterCount;

// Layout order, which is also the order hosts see.
inline constexpr auto all = [] {
    std::array<const char*, parameterCount> ids {};
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = parameterTable[i].id;
    return ids;
}();
} // namespace ParameterIds
