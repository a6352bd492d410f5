#include "Core/ParameterSnapshot.h"

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
}

void ParameterSnapshot::store (const WorkingValues& v) noexcept
{
    mode.store (v.mode, relaxed);
    predelayMs.store (v.predelayMs, relaxed);
    decaySec.store (v.decaySec, relaxed);
    size.store (v.size, relaxed);
    diffusion.store (v.diffusion, relaxed);
    lowCutHz.store (v.lowCutHz, relaxed);
    highCutHz.store (v.highCutHz, relaxed);
    damping.store (v.damping, relaxed);
    epicEngine.store (v.epicEngine, relaxed);
    modRateHz.store (v.modRateHz, relaxed);
    modDepth.store (v.modDepth, relaxed);
    stereoWidth.store (v.stereoWidth, relaxed);
    wetDry.store (v.wetDry, relaxed);
    inputGainDb.store (v.inputGainDb, relaxed);
    outputGainDb.store (v.outputGainDb, relaxed);
}

WorkingValues ParameterSnapshot::load() const noexcept
{
    WorkingValues v;
    v.mode = mode.load (relaxed);
    v.predelayMs = predelayMs.load (relaxed);
    v.decaySec = decaySec.load (relaxed);
    v.size = size.load (relaxed);
    v.diffusion = diffusion.load (relaxed);
    v.lowCutHz = lowCutHz.load (relaxed);
    v.highCutHz = highCutHz.load (relaxed);
    v.damping = damping.load (relaxed);
    v.epicEngine = epicEngine.load (relaxed);
    v.modRateHz = modRateHz.load (relaxed);
    v.modDepth = modDepth.load (relaxed);
    v.stereoWidth = stereoWidth.load (relaxed);
    v.wetDry = wetDry.load (relaxed);
    v.inputGainDb = inputGainDb.load (relaxed);
    v.outputGainDb = outputGainDb.load (relaxed);
    return v;
}
