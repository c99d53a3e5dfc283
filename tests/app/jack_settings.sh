# Sourced by the application tests with the application as $1: sets app, root, out and settings,
# and makes a fresh data root whose stored device set-up names JACK. A stored_inputs set before
# sourcing (a channel bit string such as 1111) stores that many enabled inputs and two outputs.
# write_closed_service points the web service at a closed loopback port.
app="$1"
root="$GRAMOLUX_DATA_ROOT"
out="${GL_TEST_OUTPUT:-.}"
mkdir -p "$out"
rm -rf "$root"
settings="$root/user/Application Support/Brindlewick Software/Settings"
mkdir -p "$settings"
channels=""
if [ -n "${stored_inputs:-}" ]; then
    channels=" audioDeviceInChans=&quot;$stored_inputs&quot; audioDeviceOutChans=&quot;11&quot;"
fi
cat > "$settings/Gramo Lux.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="DEVICESETUP" val="&lt;DEVICESETUP deviceType=&quot;JACK&quot; audioOutputDeviceName=&quot;system&quot; audioInputDeviceName=&quot;system&quot;$channels/&gt;"/>
</PROPERTIES>
XML

. "$(dirname "${BASH_SOURCE[0]}")/service_settings.sh"

write_closed_service() {
    local port
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    write_service "http://127.0.0.1:$port/"
}
