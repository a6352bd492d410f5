-- First process: a new session with a stereo bus "Reverb" holding a noise burst source, Nimbara
-- (found by Ardour in the standard VST3 folders) and a level probe; changes parameters through the
-- host, plays the session in real time and checks that the reverb rings on after the burst; saves.
dofile (os.getenv ("NIMBARA_ARDOUR_COMMON"))

start_engine ()
local session = create_session (session_dir, session_name, rate)
check (session ~= nil, "Ardour creates a session with the dummy audio backend")

local routes = Session:new_audio_route (2, 2, nil, 1, "Reverb", ARDOUR.PresentationInfo.Flag.AudioBus,
                                        ARDOUR.PresentationInfo.max_order)
local bus = routes:front ()

local found = false
for info in ARDOUR.LuaAPI.list_plugins ():iter () do
    if info.type == ARDOUR.PluginType.VST3 and info.name == "Nimbara" then
        found = true
        print ("   found " .. info.path)
    end
end
check (found, "Ardour lists Nimbara among its VST3 plug-ins")

-- The burst and the probe are Lua DSP scripts in the test's Ardour script folder.
local burst = ARDOUR.LuaAPI.new_plugin (Session, "Nimbara Test Burst", ARDOUR.PluginType.Lua, "")
local nimbara = ARDOUR.LuaAPI.new_plugin (Session, "Nimbara", ARDOUR.PluginType.VST3, "")
local probe = ARDOUR.LuaAPI.new_plugin (Session, "Nimbara Tail Probe", ARDOUR.PluginType.Lua, "")
check (not burst:isnil () and not probe:isnil (), "Ardour loads the test's signal source and level probe")
check (not nimbara:isnil (), "Ardour instantiates Nimbara")
bus:add_processor_by_index (burst, 0, nil, true)
bus:add_processor_by_index (nimbara, 1, nil, true)
bus:add_processor_by_index (probe, 2, nil, true)
check (find_nimbara (bus) ~= nil, "Nimbara is inserted on the stereo bus")

for name, value in pairs (changed) do
    local index = parameter_index (nimbara, name)
    if check (index ~= nil, "the host sees the parameter " .. name) then
        ARDOUR.LuaAPI.set_processor_param (nimbara, index, value)
    end
end

-- Play 1.2 s in real time.
Session:goto_start (false)
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
local waited = 0
while Session:transport_sample () < 57600 and waited < 10000 do
    ARDOUR.LuaAPI.usleep (50000)
    waited = waited + 50
end
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (200000)

local tail_peak = probe:to_insert ():plugin (0):to_luaproc ():shmem ():to_float (0):array ()[1]
print ("   peak between 0.5 s and 1 s after a 50 ms burst: " .. tail_peak)
check (tail_peak > 0.001, "the audio played through Nimbara rings on after the burst")

-- The values as the host holds them once the plug-in has run.
local held = io.open (held_values_file, "w")
held:write ("held = {}\n")
for name, value in pairs (changed) do
    local index = parameter_index (nimbara, name)
    if index ~= nil then
        local now = ARDOUR.LuaAPI.get_processor_param (nimbara, index, true)
        check (math.abs (now - value) < 1e-5, name .. " has the value set through the host")
        held:write (string.format ("held[%q] = %.9g\n", name, now))
    end
end
held:close ()

Session:goto_start (false)
check (Session:save_state ("", false, false, false, false, false) == 0, "the session is saved")
-- Lua's references to routes and processors must go before the session: collected after it,
-- they would tear down ports of an engine that no longer exists.
routes, bus, burst, nimbara, probe = nil, nil, nil, nil, nil
collectgarbage ()
close_session ()
print ("done")
