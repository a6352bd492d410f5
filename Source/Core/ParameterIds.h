#pragma once

#include "Core/ParameterTable.h"

// The parameter identifiers by name, taken from the parameter table: the one link between the
// editor, the bank files, the host state and the engine.
namespace ParameterIds
{
inline constexpr const char* mode = specOf (ParamIndex::mode).id;
inline constexpr const char* predelayMs = specOf (ParamIndex::predelayMs).id;
inline constexpr const char* decaySec = specOf (ParamIndex::decaySec).id;
inline constexpr const char* size = specOf (ParamIndex::size).id;
inline constexpr const char* diffusion = specOf (ParamIndex::diffusion).id;
inline constexpr const char* lowCutHz = specOf (ParamIndex::lowCutHz).id;
inline constexpr const char* highCutHz = specOf (ParamIndex::highCutHz).id;
inline constexpr const char* damping = specOf (ParamIndex::damping).id;
inline constexpr const char* epicEngine = specOf (ParamIndex::epicEngine).id;
inline constexpr const char* modRateHz = specOf (ParamIndex::modRateHz).id;
inline constexpr const char* modDepth = specOf (ParamIndex::modDepth).id;
inline constexpr const char* stereoWidth = specOf (ParamIndex::stereoWidth).id;
inline constexpr const char* wetDry = specOf (ParamIndex::wetDry).id;
inline constexpr const char* inputGainDb = specOf (ParamIndex::inputGainDb).id;
inline constexpr const char* outputGainDb = specOf (ParamIndex::outputGainDb).id;
inline constexpr const char* bypass = specOf (ParamIndex::bypass).id;

inline constexpr int count = parameterCount;

// Layout order, which is also the order hosts see.
inline constexpr auto all = []
{
    std::array<const char*, parameterCount> ids {};
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = parameterTable[i].id;
    return ids;
}();
} // namespace ParameterIds
