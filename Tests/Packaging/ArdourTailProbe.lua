ardour {
    ["type"] = "dsp",
    name = "Nimbara Tail Probe",
    category = "Utility",
    license = "GPL-3.0",
    author = "Orlith",
    description = "The highest peak between 0.5 s and 1 s of the timeline, in shared memory (for the package test)"
}

function dsp_ioconfig ()
    return { { audio_in = 2, audio_out = 2 } }
end

function dsp_init (rate)
    self:shmem ():allocate (1)
    self:shmem ():clear ()
end

function dsp_run (ins, outs, n_samples)
    local position = Session:transport_sample ()
    if Session:transport_rolling () and position >= 24000 and position < 48000 then
        local peak = self:shmem ():to_float (0):array ()
        for c = 1, 2 do
            peak[1] = ARDOUR.DSP.compute_peak (ins[c], n_samples, peak[1])
        end
    end
    for c = 1, 2 do
        if ins[c] ~= outs[c] then
            ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples)
        end
    end
end
