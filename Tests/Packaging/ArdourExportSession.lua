-- Third process: opens the saved session and exports its first three seconds, with Nimbara on the
-- bus, to export/nimbara-tail.wav. Apart from the other checks because Ardour's export fails now
-- and then by itself (see ArdourSessionTest.sh), and only this process is tried again.
dofile (os.getenv ("NIMBARA_ARDOUR_COMMON"))

start_engine ()
local session = load_session (session_dir, session_name)
check (session ~= nil, "Ardour opens the saved session to export it")

local export = Session:simple_export ()
export:set_name ("nimbara-tail")
export:set_folder (session_dir .. "/export")
export:set_range (0, 3 * rate)
check (export:set_preset ("3bffefcf-6ed4-4bb6-b989-ff6175654d5b"), "the test's export preset (32-bit float WAV) is found")
check (export:run_export (), "the session exports")

export = nil
collectgarbage ()
close_session ()
print ("done")
