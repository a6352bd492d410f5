/*
 * Computes one stereo wet sample per process() call from a feedback network of modulated delay
 * lines. Each call reads the delayed samples, mixes them with an orthogonal matrix, applies the
 * decay gain, adds the input and writes the result back, so the output comes from what earlier
 * calls stored. prepare() sets up the lines and sine table for the sample rate, and update() turns
 * a copy of the control values into delay, damping and diffusion per line. Both belong before the
 * first process() call.
 */
#pragma once

// The tank written out step by step, sample by sample, with per-sample powers of ten and the
// library's tanh: the reference that the fast ReverbTank is measured against. Slow on purpose.

#include "Engine/AllpassDelay.h"
#include "Engine/DelayLine.h"
#include "Engine/ShimmerVoice.h"
#include "Engine/WorkingValues.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

class LiteralTank
{
public:
    struct TankLine
    {
        DelayLine line;
        AllpassDelay diffuser;
        float dampState = 0.0f;
        float dampCoef = 0.5f;
        float delayMs = 40.0f;
        float phase = 0.0f;
    };

    void prepare (double sampleRate)
    {
        sr = static_cast<float> (sampleRate);
        sineTable.resize (4096);
        // Dividing by 4095 makes the last entry repeat the first, up to rounding, so interpolation
        // meets no jump where the phase wraps.
        for (int i = 0; i < 4096; ++i)
            sineTable[static_cast<size_t> (i)] = std::sin (6.28318530717958647692f * static_cast<float> (i) / 4095.0f);

        const std::array<int, 8> diffuserLengths { 223, 281, 353, 401, 467, 521, 607, 683 };
        for (size_t i = 0; i < 8; ++i)
        {
            lines[i].line.prepare (static_cast<int> (0.6000000238418579 * sampleRate));
            lines[i].diffuser.prepare (diffuserLengths[i]);
            lines[i].dampState = 0.0f;
            lines[i].phase = static_cast<float> (i) * 0.125f;
        }
        voiceA.prepare (sampleRate);
        voiceB.prepare (sampleRate);
    }

    // Modulation phases carry on from where they were; only prepare() restarts them.
    void reset()
    {
        for (auto& l : lines)
        {
            l.line.clear();
            l.diffuser.clear();
            l.dampState = 0.0f;
        }
        voiceA.clear();
        voiceB.clear();
    }

    void update (const WorkingValues& values)
    {
        snapshot = values;
        const std::array<float, 8> room { 17.3f, 23.1f, 29.3f, 37.7f, 43.9f, 53.3f, 61.9f, 71.3f };
        const std::array<float, 8> hall { 37.3f, 47.9f, 61.3f, 79.7f, 97.1f, 113.3f, 131.9f, 151.1f };
        const auto isRoom = values.mode == 0;

        for (size_t i = 0; i < 8; ++i)
        {
            auto& l = lines[i];
            l.delayMs = snapshot.size / 100.0f * (isRoom ? room[i] : hall[i]);

            auto dampingEff = snapshot.damping;
            if (isRoom)
                dampingEff = dampingEff * 1.05f;
            // Damping 0 gives 1, cut to 0.99; damping 100 gives 0.07, or 0.0235 in room mode.
            const auto x = 1.0f - dampingEff * 0.01f * 0.93f;
            l.dampCoef = x < 0.01f ? 0.01f : std::min (x, 0.99f);

            auto g = 0.78f * snapshot.diffusion / 100.0f;
            if (isRoom)
                g = g * 1.25f;
            // Diffusion 100 gives 0.975 in room mode, held at 0.85; the other modes reach 0.78.
            l.diffuser.setCoefficient (std::clamp (g, 0.0f, 0.85f));
        }
    }

    bool process (float xL, float xR, float& wetL, float& wetR)
    {
        if (snapshot.mode == 0)
            room (xL, xR, wetL, wetR);
        else
            hallOrCave (xL, xR, wetL, wetR);

        // Each channel is zeroed on its own, and the result tells the caller; the tank's state is
        // left as it is.
        bool nonFinite = false;
        if (! std::isfinite (wetL))
        {
            wetL = 0.0f;
            nonFinite = true;
        }
        if (! std::isfinite (wetR))
        {
            wetR = 0.0f;
            nonFinite = true;
        }
        return nonFinite;
    }

    std::array<TankLine, 8> lines;
    ShimmerVoice voiceA, voiceB;

private:
    float readLine (int i, float offset, float minimumDelay, float A)
    {
        auto& l = lines[static_cast<size_t> (i)];
        auto ph = l.phase + static_cast<float> (i) * offset;
        if (ph >= 1.0f)
            ph = ph - 1.0f;

        float tap = 0.0f;
        if (! l.line.empty())
        {
            const auto p = ph * 4095.0f;
            const auto k = static_cast<int> (p);
            const auto s = sineTable[static_cast<size_t> (k)]
                           + (sineTable[static_cast<size_t> (std::min (k + 1, 4095))] - sineTable[static_cast<size_t> (k)])
                                 * (p - static_cast<float> (k));
            // The delay is in samples: 40 ms at 48 kHz is 1920, swung by up to A either way.
            auto D = s * A + l.delayMs * 0.001f * sr;
            D = std::max (D, minimumDelay);
            tap = l.line.read (static_cast<float> (l.line.getWriteIndex()) - D);
        }

        // A single subtraction is enough only while the modulation rate stays below the sample
        // rate.
        l.phase = l.phase + snapshot.modRateHz / sr;
        if (l.phase >= 1.0f)
            l.phase = l.phase - 1.0f;

        tap = l.diffuser.process (tap);
        l.dampState = l.dampState + (tap - l.dampState) * l.dampCoef;
        return l.dampState;
    }

    void write (int i, float v)
    {
        // tanh bounds what feeds back to -1..1, infinities included, so only NaN reaches the
        // zeroing.
        auto t = std::tanh (v);
        if (! std::isfinite (t))
            t = 0.0f;
        lines[static_cast<size_t> (i)].line.push (t);
    }

    void room (float xL, float xR, float& wetL, float& wetR)
    {
        const auto A = (1.0f + snapshot.epicEngine * 0.01f * 0.08f) * 0.15f * (snapshot.modDepth * 0.01f * 0.002f * sr);
        const auto y0 = readLine (0, 0.25f, 3.0f, A);
        const auto y1 = readLine (1, 0.25f, 3.0f, A);
        const auto y2 = readLine (2, 0.25f, 3.0f, A);
        const auto y3 = readLine (3, 0.25f, 3.0f, A);

        // The 0.5 keeps the energy unchanged: y0 = 1 alone gives four outputs of 0.5, whose
        // squares sum to 1.
        const auto m0 = (y0 + y1 + y2 + y3) * 0.5f;
        const auto m1 = (y0 - y1 + y2 - y3) * 0.5f;
        const auto m2 = (y0 + y1 - y2 - y3) * 0.5f;
        const auto m3 = (y0 - y1 - y2 + y3) * 0.5f;

        const auto T = snapshot.decaySec * 0.55f * (1.0f + snapshot.epicEngine * 0.01f * 0.04f);
        // The 0.94 cap times the 1.05 applied at the write is 0.987, so feedback stays below unity
        // however long the decay.
        auto gain = [&] (int i) {
            return std::min (std::pow (10.0f, lines[static_cast<size_t> (i)].delayMs * 0.001f * (-0.45f) / T), 0.94f);
        };

        write (0, (gain (0) * m0 + 0.8f * xL) * 1.05f);
        write (1, (gain (1) * m1 + 0.8f * xL) * 1.05f);
        write (2, (gain (2) * m2 + 0.8f * xR) * 1.05f);
        write (3, (gain (3) * m3 + 0.8f * xR) * 1.05f);

        wetL = (0.3f * y1 + 0.4f * y0) * 0.15f + (y0 - y1) * 0.6f;
        wetR = (0.3f * y3 + 0.4f * y2) * 0.15f + (y2 - y3) * 0.6f;
    }

    void hallOrCave (float xL, float xR, float& wetL, float& wetR)
    {
        const auto cave = snapshot.mode == 2;
        // The cap holds e at 0.8 or less, which also keeps F below negative in hall mode (-3 at e
        // = 0, -0.96 at 0.8).
        const auto e = std::min (snapshot.epicEngine, 80.0f) / 100.0f;
        const auto base = snapshot.modDepth * 0.01f * 0.0035f * sr;
        const auto A = cave ? base * (1.0f + 0.32f * e) * 1.5f : base * (1.0f + 0.32f * e);

        std::array<float, 8> y {};
        for (int i = 0; i < 8; ++i)
            y[static_cast<size_t> (i)] = readLine (i, 0.125f, 5.0f, A);

        const auto s = 0.35355338f;
        const std::array<float, 8> h {
            (y[0] + y[1] + y[2] + y[3] + y[4] + y[5] + y[6] + y[7]) * s,
            (y[0] - y[1] + y[2] - y[3] + y[4] - y[5] + y[6] - y[7]) * s,
            (y[0] + y[1] - y[2] - y[3] + y[4] + y[5] - y[6] - y[7]) * s,
            (y[0] - y[1] - y[2] + y[3] + y[4] - y[5] - y[6] + y[7]) * s,
            (y[0] + y[1] + y[2] + y[3] - y[4] - y[5] - y[6] - y[7]) * s,
            (y[0] - y[1] + y[2] - y[3] - y[4] + y[5] - y[6] + y[7]) * s,
            (y[0] + y[1] - y[2] - y[3] - y[4] - y[5] + y[6] + y[7]) * s,
            (y[0] - y[1] - y[2] + y[3] - y[4] + y[5] + y[6] - y[7]) * s,
        };

        const auto T = snapshot.decaySec * (1.0f + 0.4f * e);
        const auto F = cave ? -0.45f : 2.55f * e - 3.0f;

        // The matrix signs cancel most terms: voice A receives (y[0] + y[4]) * s and voice B (y[0]
        // - y[4]) * s.
        const auto shA = voiceA.process ((h[0] + h[1] + h[2] + h[3]) * 0.25f);
        const auto shB = voiceB.process ((h[4] + h[5] + h[6] + h[7]) * 0.25f);

        const auto drive = 1.0f + 0.08f * e;
        const auto inject = cave ? 0.005f * e : 0.002f * e;

        for (int j = 0; j < 8; ++j)
        {
            const auto& l = lines[static_cast<size_t> (j)];
            // Dividing the cap by drive keeps g * drive at or below 0.9985; at e = 0.8, drive is
            // 1.064 and the cap about 0.938.
            const auto g = std::min (std::pow (10.0f, l.delayMs * 0.001f * F / T), 0.9985f / drive);
            const auto x = j < 4 ? 0.65f * xL : 0.65f * xR;
            const auto sh = j < 4 ? inject * shA : inject * shB;
            write (j, (g * h[static_cast<size_t> (j)] + x + sh) * drive);
        }

        wetL = 0.55f * (y[0] - y[1] + y[2] - y[3]);
        wetR = 0.55f * (y[4] - y[5] + y[6] - y[7]);
        // Here the voices are heard directly too, at up to 0.12 with e = 0.8, besides what was
        // injected into the lines.
        if (cave)
        {
            wetL = wetL + 0.15f * e * shA;
            wetR = wetR + 0.15f * e * shB;
        }
    }

    WorkingValues snapshot;
    float sr = 44100.0f;
    std::vector<float> sineTable;
};
