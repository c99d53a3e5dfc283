# Sourced after jack_settings.sh: drives the application ($pid) through its window with real X
# input (XTEST through xdotool; JUCE ignores events sent with XSendEvent). A step that fails
# calls the caller's fail, naming the screenshot it took.
#
# Geometry of the main window "Gramo Lux" (876 x 703; JUCE draws its own title bar):
# the main component sits at (8, 45) in the window, the pads cell at (258, 238) in it; pad i
# (8 per row) lies at (5 + 41 * column, 15 + 44 * row) in the cell, 41 x 44, and a press launches
# or opens the load menu only in the top-left 55 % of it. The close button is at (862, 10).
# The load menu "menu" opens at the click point, "Open File" at (46, 66) in it; JUCE's own
# "Load Audio" dialog is 600 x 500 with its "file:" box at (308, 435).
pads_cell_x=$((8 + 258))
pads_cell_y=$((45 + 238))
close_button=(862 10)
open_file_item=(46 66)
file_box=(308 435)

# Hides zenity and kdialog from JUCE's file chooser (it asks "which"), so that the dialog is
# always JUCE's own. Call before starting the application; $1 is a private folder.
hide_native_dialogs() {
    mkdir -p "$1"
    cat > "$1/which" <<'SH'
#!/bin/sh
case "$1" in zenity | kdialog) exit 1 ;; esac
exec /usr/bin/which "$@"
SH
    chmod +x "$1/which"
    PATH="$1:$PATH"
    export PATH
}

# shot NAME: the whole screen into $out/NAME.png.
shot() { import -window root "$out/$1.png" 2>> "$out/$1_import.log"; }

# find_window NAME TENTHS [PID]: prints the id of the first visible window whose name is NAME,
# waiting up to TENTHS tenths of a second (less if PID ends).
find_window() {
    local id=""
    for _ in $(seq 1 "$2"); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
        [ -n "$id" ] && break
        if [ -n "${3:-}" ] && ! kill -0 "$3" 2>/dev/null; then break; fi
        sleep 0.1
    done
    echo "$id"
}

# geometry ID: sets gx gy gw gh.
geometry() {
    gx="" gy="" gw="" gh=""
    while IFS='=' read -r key value; do
        case "$key" in X) gx=$value ;; Y) gy=$value ;; WIDTH) gw=$value ;; HEIGHT) gh=$value ;; esac
    done < <(xdotool getwindowgeometry --shell "$1" 2>/dev/null)
}

# move_pointer X Y: moves the pointer to the screen point (X, Y) and waits until it is there. When
# it is there already, xdotool's --sync waits for a motion that never comes (15 s), long enough for
# a recording to end before the click that follows: that move is left out.
move_pointer() {
    local key value px_now="" py_now=""
    while IFS='=' read -r key value; do
        case "$key" in X) px_now=$value ;; Y) py_now=$value ;; esac
    done < <(xdotool getmouselocation --shell 2>/dev/null)
    [ "$px_now" = "$1" ] && [ "$py_now" = "$2" ] && return 0
    xdotool mousemove --sync "$1" "$2"
}

# click_at ID DX DY: a left click at (DX, DY) in window ID.
click_at() {
    geometry "$1"
    move_pointer $((gx + $2)) $((gy + $3))
    xdotool click 1
}

# Moves the pointer off every window.
park_pointer() { move_pointer 1 1; }

# pad_point I: sets px py, the press point of pad I in the main window.
pad_point() {
    px=$((pads_cell_x + 5 + 41 * ($1 % 8) + 20))
    py=$((pads_cell_y + 15 + 44 * ($1 / 8) + 22))
}

# pad_pixels ID I: a checksum of pad I as drawn.
pad_pixels() {
    geometry "$1"
    import -window root -crop "41x44+$((gx + pads_cell_x + 5 + 41 * ($2 % 8)))+$((gy + pads_cell_y + 15 + 44 * ($2 / 8)))" \
        rgb:- 2>/dev/null | md5sum
}

# load_pad ID I FILE STEP: loads FILE on the empty pad I of window ID through its load menu and the
# "Load Audio" dialog; STEP names the screenshots. Returns 1 (after fail) when a step fails.
load_pad() {
    local window=$1 pad=$2 file=$3 step=$4 menu dialog before
    park_pointer
    before=$(pad_pixels "$window" "$pad")
    pad_point "$pad"
    click_at "$window" "$px" "$py"
    menu=$(find_window menu 50 "$pid")
    shot "${step}_menu"
    if [ -z "$menu" ]; then
        fail "no load menu after a click on pad $((pad + 1)) (see ${step}_menu.png)"
        return 1
    fi
    # A menu ignores a click that comes right after it opened: pause, and click again while it stays.
    sleep 0.3
    click_at "$menu" "${open_file_item[@]}"
    dialog=$(find_window "Load Audio" 30 "$pid")
    if [ -z "$dialog" ] && [ -n "$(xdotool search --onlyvisible --name '^menu$' 2>/dev/null)" ]; then
        click_at "$menu" "${open_file_item[@]}"
        dialog=$(find_window "Load Audio" 70 "$pid")
    fi
    if [ -z "$dialog" ]; then
        shot "${step}_dialog"
        fail "no \"Load Audio\" dialog after \"Open File\" (see ${step}_dialog.png)"
        return 1
    fi
    geometry "$dialog"
    if [ "$gw" != 600 ] || [ "$gh" != 500 ]; then
        shot "${step}_dialog"
        fail "the \"Load Audio\" dialog is ${gw}x${gh}, not JUCE's own 600x500 (see ${step}_dialog.png)"
        return 1
    fi
    click_at "$dialog" "${file_box[@]}"
    xdotool type --delay 5 "$file"
    xdotool key Return
    sleep 0.3
    xdotool key Return
    for _ in $(seq 1 50); do
        [ -z "$(xdotool search --onlyvisible --name '^Load Audio$' 2>/dev/null)" ] && break
        sleep 0.1
    done
    park_pointer
    for _ in $(seq 1 100); do
        [ "$(pad_pixels "$window" "$pad")" != "$before" ] && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    shot "${step}_loaded"
    fail "pad $((pad + 1)) did not change after loading $file (see ${step}_loaded.png)"
    return 1
}

# Ends $pid if it still runs: SIGINT, 5 s, then SIGKILL.
stop_app() {
    [ -n "$pid" ] || return 0
    if kill -0 "$pid" 2>/dev/null; then
        kill -INT "$pid" 2>/dev/null
        for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null
    fi
    wait "$pid" 2>/dev/null
    pid=""
}

# close_window ID TENTHS: presses the window's close button and waits for $pid to end; sets rc.
close_window() {
    click_at "$1" "${close_button[@]}"
    rc=""
    for _ in $(seq 1 "$2"); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        fail "the close button did not quit the application within $(($2 / 10)) s"
        return 1
    fi
    wait "$pid"
    rc=$?
    pid=""
}
