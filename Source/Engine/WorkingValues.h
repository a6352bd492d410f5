#pragma once

// The engine's per-block copy of every parameter's working value (min + normalised × range).
// Plain values: the audio thread owns this copy; ParameterSnapshot publishes it to other threads.
struct WorkingValues
{
    int mode = 0;
    float predelayMs = 10.0f;
    float decaySec = 1.5f;
    float size = 100.0f;
    float diffusion = 70.0f;
    float lowCutHz = 100.0f;
    float highCutHz = 14000.0f;
    float damping = 30.0f;
    float epicEngine = 0.0f;
    float modRateHz = 0.5f;
    float modDepth = 12.0f;
    float stereoWidth = 100.0f;
    float wetDry = 30.0f;
    float inputGainDb = 0.0f;
    float outputGainDb = 0.0f;
};
