io.stdout:setvbuf ("no")
-- Shared by the Ardour session scripts (run by ardour7-lua, Ardour's headless Lua session tool,
-- through Tests/Packaging/ArdourSessionTest.sh). Checks print "ok: ..." or "FAILED: ..."; the shell
-- script counts them.

session_dir = os.getenv ("NIMBARA_SESSION_DIR")
session_name = "nimbara"
rate = 48000

-- The values the test sets through the host, as Ardour holds them (normalised 0..1): Hall, a decay
-- of 4 s (on its range of 0.5 to 30 s, skewed by a square root) and only the reverb in the mix.
-- Each is a value the parameter can hold exactly, so it comes back as it was set; none is the
-- default.
changed = { ["Reverb Mode"] = 0.5, ["Decay Time"] = math.sqrt ((4.0 - 0.5) / 29.5), ["Mix"] = 1.0 }

-- What the plug-in made of them, kept for the second process.
held_values_file = session_dir .. "/nimbara-held-values.lua"

function check (condition, what)
    print ((condition and "ok: " or "FAILED: ") .. what)
    return condition
end

function start_engine ()
    AudioEngine:set_backend ("None (Dummy)", "", "")
end

-- Index of the plug-in's parameter with that name, or nil.
function parameter_index (proc, name)
    local plugin = proc:to_insert ():plugin (0)
    for i = 0, plugin:parameter_count () - 1 do
        if plugin:parameter_label (i) == name then
            return i
        end
    end
    return nil
end

function find_nimbara (route)
    local i = 0
    while true do
        local proc = route:nth_plugin (i)
        if proc:isnil () then
            return nil
        end
        if proc:name () == "Nimbara" then
            return proc
        end
        i = i + 1
    end
end
