ardour {
    ["type"] = "dsp",
    name = "Nimbara Test Burst",
    category = "Utility",
    license = "GPL-3.0",
    author = "Orlith",
    description = "50 ms of noise at the start of the timeline, silence after it (for the package test)"
}

function dsp_ioconfig ()
    return { { audio_in = 2, audio_out = 2 } }
end

local seed = 1

function dsp_run (ins, outs, n_samples)
    local rolling = Session:transport_rolling ()
    local position = Session:transport_sample ()
    for c = 1, 2 do
        local out = outs[c]:array ()
        for s = 1, n_samples do
            if rolling and position + s - 1 < 2400 then
                seed = (seed * 1103515245 + 12345) % 2147483648
                out[s] = (seed / 1073741824 - 1) * 0.5
            else
                out[s] = 0
            end
        end
    end
end
