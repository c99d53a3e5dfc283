# Sourced by the application tests with the application as $1: sets app, root and out, and
# makes a fresh data root whose stored device set-up names JACK.
app="$1"
root="$GRAMOLUX_DATA_ROOT"
out="${GL_TEST_OUTPUT:-.}"
mkdir -p "$out"
rm -rf "$root"
settings="$root/user/Application Support/Brindlewick Software/Settings"
mkdir -p "$settings"
cat > "$settings/Gramo Lux.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="DEVICESETUP" val="&lt;DEVICESETUP deviceType=&quot;JACK&quot; audioOutputDeviceName=&quot;system&quot; audioInputDeviceName=&quot;system&quot;/&gt;"/>
</PROPERTIES>
XML
