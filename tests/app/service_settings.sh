# Sourced by the application tests: write_service URL points every web address of the
# application at URL, plain http to the loopback host allowed, in "$settings"/deployment.settings.
write_service() {
    cat > "$settings/deployment.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="webServiceURL" val="$1"/>
  <VALUE name="storeURL" val="$1"/>
  <VALUE name="webSiteURL" val="$1"/>
  <VALUE name="allowLoopbackHttp" val="1"/>
</PROPERTIES>
XML
}
