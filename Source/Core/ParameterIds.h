#pragma once

// The parameter identifiers: the one link between the editor, the bank files, the host state and
// the engine. Stored projects and presets rely on this exact spelling.
namespace ParameterIds
{
inline constexpr const char* mode = "mode";
inline constexpr const char* predelayMs = "predelayMs";
inline constexpr const char* decaySec = "decaySec";
inline constexpr const char* size = "size";
inline constexpr const char* diffusion = "diffusion";
inline constexpr const char* lowCutHz = "lowCutHz";
inline constexpr const char* highCutHz = "highCutHz";
inline constexpr const char* damping = "damping";
inline constexpr const char* epicEngine = "epicEngine";
inline constexpr const char* modRateHz = "modRateHz";
inline constexpr const char* modDepth = "modDepth";
inline constexpr const char* stereoWidth = "stereoWidth";
inline constexpr const char* wetDry = "wetDry";
inline constexpr const char* inputGainDb = "inputGainDb";
inline constexpr const char* outputGainDb = "outputGainDb";
inline constexpr const char* bypass = "bypass";

inline constexpr int count = 16;

// Layout order, which is also the order hosts see.
inline constexpr const char* all[count] = { mode,        predelayMs, decaySec,    size,
                                            diffusion,   lowCutHz,   highCutHz,   damping,
                                            epicEngine,  modRateHz,  modDepth,    stereoWidth,
                                            wetDry,      inputGainDb, outputGainDb, bypass };
} // namespace ParameterIds
