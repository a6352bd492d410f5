-- Second process: reopens the saved session and checks that Nimbara is back on the bus with the
-- values the host set.
dofile (os.getenv ("NIMBARA_ARDOUR_COMMON"))

start_engine ()
local session = load_session (session_dir, session_name)
check (session ~= nil, "Ardour reopens the saved session")

local bus = Session:route_by_name ("Reverb")
local nimbara = nil
if check (not bus:isnil (), "the bus is back") then
    nimbara = find_nimbara (bus)
end

if check (nimbara ~= nil, "Nimbara is back on the bus") then
    dofile (held_values_file)
    for name, value in pairs (held) do
        local index = parameter_index (nimbara, name)
        local restored = index and ARDOUR.LuaAPI.get_processor_param (nimbara, index, true)
        print ("   " .. name .. ": " .. tostring (restored) .. " (saved as " .. value .. ")")
        check (restored ~= nil and math.abs (restored - value) < 1e-5, name .. " is back with the value the host set")
    end
end

-- Lua's references to routes and processors must go before the session: collected after it,
-- they would tear down ports of an engine that no longer exists.
bus, nimbara = nil, nil
collectgarbage ()
close_session ()
print ("done")
