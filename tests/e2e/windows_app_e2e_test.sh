#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes every journey of the real Tarvelo.exe under Wine as a Windows user would: by keyboard, through Wine's own
# native file and folder dialogs (comdlg32's IFileOpenDialog, which Qt's Windows platform opens), reading the
# results from what the program shows and from the files on disk. Runs on a virtual display, in a disposable
# Wine home made inside it (scripts/windows.sh: xvfb-run, then in_fresh_wine_home).
#   windows_app_e2e_test.sh TARVELO_EXE OUTPUT_DIR HOLD_OPEN_EXE PROBE_HUNG_EXE
#
# How the program's words are read, and why so:
# - UI Automation, the natural way, does not reach Qt's controls under Wine 8. Its uiautomationcore registers no
#   CUIAutomation class (DllGetClassObject is a stub), so only the flat client functions remain (UiaNodeFromHandle,
#   UiaNavigate, UiaGetPropertyValue). They read the name of a top-level window, but the first step into its
#   children hangs: Qt's providers ask for ProviderOptions_UseComThreading, and Wine's provider thread then waits
#   on the UI thread while the UI thread waits on it. Bounds and pattern properties (value, toggle state) are not
#   implemented either.
# - A message box answers Ctrl+C, on Windows, by putting its title, text and buttons on the clipboard (Qt's
#   QMessageBox); Wine shares that clipboard with X11, where xclip reads it. The converter's outcome is read so,
#   word for word.
# - A card's status line and the pickers' labels have no such channel: they are read by OCR (tesseract) of the
#   window, found by its title. Typing a word into the search box first leaves one card alone in the window, so
#   a line read is known to be that card's. Words are read with the Spanish model; paths with only the
#   characters of paths allowed (otherwise the model drops every backslash, and tells "\" from "/" only so).
#   Numbers, paths and words are matched exactly, whole lines; only the middle dot of the Downloads status
#   may read as any one character.
# - Window titles (the dialogs', the message boxes') are read with xdotool.
# Controls are reached by Tab from the search box, which holds the keyboard focus at start, in the order that
# tests/gui/keyboard_test.cpp checks; the native dialogs take a path typed into their file name box. Every wait
# is for a condition (a window with a title, a file gone, the clipboard or the screen holding a text), bounded by
# a limit that fails the test; the app is started afresh for each journey.
set -euo pipefail
app=$1 output=$2 hold_open=$3 probe_hung=$4
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -n "${DISPLAY:-}" && -n "${TARVELO_WINE_HOME:-}" && "$WINEPREFIX" == "$TARVELO_WINE_HOME/prefix" ]] ||
    fail "needs a virtual display and a disposable Wine home (see scripts/windows.sh)"
for tool in xdotool import convert identify tesseract xclip dwebp python3; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/packages.sh lists it)"
done
pid=
holder=
trap '[[ -n "$pid" ]] && kill -9 "$pid" 2>/dev/null; [[ -n "$holder" ]] && kill -9 "$holder" 2>/dev/null' EXIT
scratch=$TARVELO_WINE_HOME/e2e
mkdir -p "$scratch"

# --- Waiting: polls a condition until it holds; the limit is generous, a loaded machine is slow.

wait_until() {
    local limit=$1 what=$2
    shift 2
    local end=$((SECONDS + limit))
    until "$@"; do
        ((SECONDS < end)) || fail "$what"
        [[ -z "$pid" ]] || kill -0 "$pid" 2>/dev/null || fail "the app ended while waiting: $what"
        sleep 0.2
    done
}

# Prints the id of the shown window titled exactly $1, if there is one.
window_titled() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
has_window() { [[ -n "$(window_titled "$1")" ]]; }
no_window() { [[ -z "$(window_titled "$1")" ]]; }

# The file dialog, which the app opens without a title: Wine then gives it none (the folder dialog is titled
# "Select Folder" all the same). Prints the id of the app's shown window without a title, if there is one.
file_dialog() {
    local id
    for id in $(xdotool search --onlyvisible --classname '^tarvelo\.exe$' 2>/dev/null); do
        if [[ -z "$(xdotool getwindowname "$id" 2>/dev/null)" ]]; then
            echo "$id"
            return
        fi
    done
}
has_file_dialog() { [[ -n "$(file_dialog)" ]]; }
no_file_dialog() { [[ -z "$(file_dialog)" ]]; }

# Waits for the file dialog and gives it the X input focus.
wait_for_file_dialog() {
    wait_until 60 "the file dialog did not appear" has_file_dialog
    xdotool windowfocus --sync "$(file_dialog)"
}

# Waits for the window titled $1 and gives it the X input focus; sets `found` to its id.
wait_for_window() {
    wait_until 60 "no window titled '$1' appeared" has_window "$1"
    found=$(window_titled "$1")
    xdotool windowfocus --sync "$found"
}

# --- What the window shows, read by OCR: the window's picture, grey, light text made dark (the hint colour too), enlarged. A path is
# read with only the characters of paths allowed, or the model drops its backslashes.

path_characters='ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789:\._-/'
screen_text() {
    import -window "$window" "$scratch/screen.png"
    convert "$scratch/screen.png" -colorspace Gray -negate -level 0%,70% -resize 400% "$scratch/ocr.png"
    if [[ "${1:-words}" == paths ]]; then
        tesseract "$scratch/ocr.png" - -l eng --psm 6 -c tessedit_char_whitelist="$path_characters" 2>/dev/null
    else
        tesseract "$scratch/ocr.png" - -l spa --psm 6 2>/dev/null
    fi
}

# Whether a line of the window, read by OCR (as words, or as paths), matches the extended regular expression
# $1 whole.
shows_line() { screen_text "${2:-words}" | grep -qxE -- "$1"; }

# Waits until a line of the window reads $1 (an extended regular expression; $2 as for shows_line), failing
# with what it read.
wait_for_line() {
    local limit=$((SECONDS + 60))
    until shows_line "$1" "${2:-words}"; do
        if ((SECONDS >= limit)); then
            echo "The window read:" >&2
            screen_text "${2:-words}" >&2
            fail "no line of the window reads /$1/"
        fi
        sleep 0.5
    done
}

# A path or text as an extended regular expression that matches it literally.
literal() { sed 's/[][\.*^$+?(){}|/]/\\&/g' <<<"$1"; }

# --- The message boxes, read through the clipboard.

clipboard() { xclip -o -selection clipboard 2>/dev/null | tr -d '\r'; }
clipboard_starts_with_title() { [[ "$(clipboard | sed -n 2p)" == "$1" ]]; }

# Waits for the message box titled $1, copies its words with Ctrl+C into `message`, and closes it with Enter.
read_message_box() {
    local title=$1
    printf 'nada' | xclip -selection clipboard
    wait_for_window "$title"
    xdotool key --clearmodifiers ctrl+c
    wait_until 30 "the box '$title' put nothing on the clipboard" clipboard_starts_with_title "$title"
    message=$(clipboard)
    xdotool key Return
    wait_until 30 "the box '$title' did not close" no_window "$title"
}

# --- The app.

# With `app_trace` set, Wine's messages (WINEDEBUG's channels) go to that file.
start_app() {
    wine "$app" </dev/null >/dev/null 2>"${app_trace:-/dev/null}" &
    pid=$!
    wait_for_window Tarvelo
    window=$found
    wait_for_line 'Utilidades de escritorio'
}

# Leaves alone the cards that $1 finds: typed into the search box, which holds the focus at start.
search_for() {
    xdotool type --delay 50 "$1"
}

# Presses Tab $1 times.
tabs() {
    local n
    for ((n = 0; n < $1; n++)); do xdotool key Tab; done
}

# With no window manager, Alt+F4 reaches the window that has the X input focus.
close_and_wait() {
    xdotool windowfocus --sync "$window" key --clearmodifiers alt+F4
    timeout 30 tail --pid="$pid" -f /dev/null || fail "the process did not end after its window was closed"
    local status=0
    wait "$pid" || status=$?
    pid=
    [[ "$status" == 0 ]] || fail "exit status $status"
}

# Confirms the dialog "Confirmación" that is open: its focus starts on "Cancelar", the action is next.
confirm() {
    wait_for_window 'Confirmación'
    xdotool key Tab space
    wait_until 30 "the confirmation dialog did not close" no_window 'Confirmación'
}

# Answers "Cancelar" in the dialog "Confirmación", which holds the focus at first; the focus goes back to the
# button that opened it.
cancel() {
    wait_for_window 'Confirmación'
    xdotool key space
    wait_until 30 "the confirmation dialog did not close" no_window 'Confirmación'
    xdotool windowfocus --sync "$window"
}

# Waits for the app's info dialog titled $1, reads a line of its message by OCR ($2, an extended regular
# expression: the message wraps), and closes it with Enter ("Aceptar").
read_info_dialog() {
    local title=$1 main=$window
    wait_for_window "$title"
    window=$found
    wait_for_line "$2"
    window=$main
    xdotool key Return
    wait_until 30 "the dialog '$title' did not close" no_window "$title"
    xdotool windowfocus --sync "$window"
}

# --- The disposable Windows profile: Downloads, the Recycle Bin, pictures on drive C:.

profile_windows=$(wine cmd /c 'echo %USERPROFILE%' </dev/null 2>/dev/null | tr -d '\r')
profile=$(winepath -u "$profile_windows" 2>/dev/null)
[[ -d "$profile" ]] || fail "no profile folder for $profile_windows"
# A new prefix links Downloads to the Wine home itself (the prefix inside): a folder of its own instead.
downloads=$profile/Downloads
[[ -L "$downloads" ]] && rm "$downloads"
mkdir -p "$downloads"
drive_c=$WINEPREFIX/drive_c

# Wine's Recycle Bin is the freedesktop.org trash of its home.
trash=$XDG_DATA_HOME/Trash

days_ago() { date -d "@$(($(date +%s) - $1 * 86400))" '+%Y-%m-%d %H:%M:%S'; }
# file PATH BYTES [DAYS_OLD]
file() {
    mkdir -p "$(dirname "$1")"
    head -c "$2" /dev/zero >"$1"
    if [[ -n "${3:-}" ]]; then touch -d "$(days_ago "$3")" "$1"; fi
}
gone() {
    local path
    for path; do [[ ! -e "$path" ]] || return 1; done
}
entries() { (cd "$1" && find . -mindepth 1 | sort | sed 's|^\./||'); }

fill_downloads() {
    file "$downloads/viejo.zip" 1048576 40
    file "$downloads/antiguo.pdf" 524288 35
    file "$downloads/luna-1969.bin" 524288
    touch -d '1969-07-20 20:17:00 UTC' "$downloads/luna-1969.bin"
    file "$downloads/fotos-2019/playa.jpg" 1048576 400
    file "$downloads/nuevo.txt" 2000
    file "$downloads/reciente/notas.txt" 3000
    file "$downloads/mixta/viejo.txt" 4000 90
    file "$downloads/mixta/nuevo.txt" 5000
}

fill_bin() {
    mkdir -p "$trash/files" "$trash/info"
    local item
    for item in informe.pdf fotos.zip; do
        head -c 1500000 /dev/zero >"$trash/files/$item"
        printf '[Trash Info]\nPath=/tmp/%s\nDeletionDate=2026-01-01T10:00:00\n' "$item" >"$trash/info/$item.trashinfo"
    done
}
bin_items() { find "$trash/files" -mindepth 1 -maxdepth 1 | wc -l; }
bin_empty() { [[ "$(bin_items)" == 0 ]]; }

# A picture made by ImageMagick without the notes that it adds by default (its dates as PNG text chunks, a
# background colour, the time of the last change): a source that holds a note stays, and these journeys follow
# the sources that go. The last argument is the file written.
picture() {
    convert "${@:1:$#-1}" -strip -define png:exclude-chunks=date,time,bKGD "${@: -1}"
}

# Pictures in the five formats, with a file that only says it is one (skipped and kept). The names are read back
# by OCR from the labels, in Wine's Tahoma: no name starts with "v" or "w", since "\v" reads as "w".
fill_pictures() {
    local folder=$1
    mkdir -p "$folder/paseo/noche"
    picture -size 160x120 gradient:navy-gold "$folder/portada.png"
    picture -size 160x120 plasma:fractal -seed 7 "$folder/paseo/playa.jpg"
    picture -size 96x64 gradient:red-green "$folder/paseo/mapa.bmp"
    picture -size 80x80 pattern:checkerboard "$folder/paseo/noche/luces.gif"
    picture -size 64x64 gradient:white-black "$folder/paseo/noche/cielo.tiff"
    printf 'no es una imagen' >"$folder/paseo/roto.png"
}
pictures=(portada.png paseo/playa.jpg paseo/mapa.bmp paseo/noche/luces.gif paseo/noche/cielo.tiff)
webp_of() { printf '%s.webp\n' "${1%.*}"; }
decodes() { dwebp -quiet "$1" -o /dev/null; }

expect_converted() {
    local converted=$1 skipped=$2
    [[ "$(sed -n 4p <<<"$message")" == "Imágenes convertidas: $converted" &&
       "$(sed -n 5p <<<"$message")" == "Omitidas: $skipped" &&
       "$(sed -n 6p <<<"$message")" =~ ^Espacio\ ahorrado:\ -?[0-9]+\.[0-9]{2}\ MB$ ]] ||
        fail "the result read: $message"
}

# --- The console: --help and --version, redirected as a script does, come in UTF-8 ("vacía") whatever the ANSI
# code page (1252 here); a mistyped option is echoed as it was typed.

quiet_wine() { LC_ALL=C.UTF-8 WINEDEBUG=-all wine "$@" </dev/null; }
help=$(quiet_wine "$app" --help 2>/dev/null | tr -d '\r')
[[ "$help" == *'Utilidades de escritorio: vacía la papelera, limpia Descargas'* ]] || fail "--help printed: $help"
version=$(quiet_wine "$app" --version 2>/dev/null | tr -d '\r')
[[ "$version" =~ ^tarvelo\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed: $version"
status=0
refusal=$(quiet_wine "$app" --versión 2>&1 >/dev/null | tr -d '\r') || status=$?
[[ "$status" == 2 && "$refusal" == *'Opción desconocida «versión».'* ]] ||
    fail "--versión ended with status $status and printed: $refusal"
echo "Console: --help and --version in UTF-8 when redirected, a mistyped option refused as typed"

# --- The window as it first shows, for the README: a bin of two items and old downloads.

fill_bin
fill_downloads
start_app
import -window "$window" "$output/windows-window.png"
width_at_96=$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^WIDTH=//p')

# --- 1. Downloads: the status counts the old files, one dated 1969 among them; "Cancelar" leaves everything as
# it was; "Eliminar" leaves only the new entries.

search_for descargas
wait_for_line 'Limpiar carpeta Descargas'
shows_line 'Vaciar papelera de reciclaje' && fail "the search for 'descargas' left the Recycle Bin card shown"
wait_for_line 'Estado: 3 elementos . 2\.0 MB'
all_downloads=$(entries "$downloads")
tabs 2  # the check box, then "Limpiar descargas"
xdotool key space
cancel
[[ "$(entries "$downloads")" == "$all_downloads" ]] || fail "Cancelar changed Downloads: $(entries "$downloads" | tr '\n' ' ')"
wait_for_line 'Estado: 3 elementos . 2\.0 MB'
xdotool key space
confirm
wait_until 60 "the old files are still in Downloads" gone "$downloads/viejo.zip" "$downloads/antiguo.pdf" \
    "$downloads/luna-1969.bin"
wait_for_line 'Estado: nada que limpiar'
[[ "$(entries "$downloads" | tr '\n' ' ')" == "fotos-2019 fotos-2019/playa.jpg mixta mixta/nuevo.txt mixta/viejo.txt nuevo.txt reciente reciente/notas.txt " ]] ||
    fail "Downloads holds: $(entries "$downloads" | tr '\n' ' ')"
close_and_wait

# Nothing old is left but a folder: the button says so. With the box ticked, the old folder goes too.
start_app
search_for descargas
wait_for_line 'Estado: nada que limpiar'
tabs 2
xdotool key space
read_info_dialog 'Nada que limpiar' 'No hay archivos o carpetas antiguas.*'
xdotool key shift+Tab
xdotool key space  # ticks "Incluir carpetas antiguas"
wait_for_line 'Estado: 1 elementos . 1\.0 MB'
tabs 1
xdotool key space
confirm
wait_until 60 "the old folder is still in Downloads" gone "$downloads/fotos-2019"
wait_for_line 'Estado: nada que limpiar'
[[ "$(entries "$downloads" | tr '\n' ' ')" == "mixta mixta/nuevo.txt mixta/viejo.txt nuevo.txt reciente reciente/notas.txt " ]] ||
    fail "Downloads holds: $(entries "$downloads" | tr '\n' ' ')"
close_and_wait
echo "Downloads: old files counted (one of 1969), kept on Cancelar, deleted; nothing left to clean said so;" \
     "then the old folder; the new entries stay"

# --- A Downloads moved through its Location tab, which writes the known folder's value in the registry: the card
# counts and cleans the folder that Windows names, never the stale one in the profile. Its desktop.ini, hidden
# and system as Windows keeps it (the folder's localised name), stays.

shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
downloads_id='{374DE290-123F-4565-9164-39C4925E467B}'
moved_windows='C:\Descargas movidas'
moved="$drive_c/Descargas movidas"
file "$moved/viejo.iso" 1048576 40
file "$moved/nuevo.txt" 2000
printf '[.ShellClassInfo]\r\nLocalizedResourceName=Descargas\r\n' >"$moved/desktop.ini"
touch -d "$(days_ago 400)" "$moved/desktop.ini"
quiet_wine attrib +h +s "$moved_windows\\desktop.ini" >/dev/null 2>&1 || fail "attrib could not mark desktop.ini"
file "$downloads/perfil-viejo.zip" 524288 40
quiet_wine reg add "$shell_folders" /v "$downloads_id" /t REG_EXPAND_SZ /d "$moved_windows" /f >/dev/null 2>&1 ||
    fail "the Downloads known folder could not be moved"
start_app
search_for descargas
wait_for_line 'Estado: 1 elementos . 1\.0 MB'
tabs 2
xdotool key space
confirm
wait_until 60 "the old file is still in the moved Downloads" gone "$moved/viejo.iso"
wait_for_line 'Estado: nada que limpiar'
[[ "$(entries "$moved" | tr '\n' ' ')" == "desktop.ini nuevo.txt " ]] || fail "the moved Downloads holds: $(entries "$moved" | tr '\n' ' ')"
[[ -e "$downloads/perfil-viejo.zip" ]] || fail "the clean reached the profile's Downloads, which is no longer it"
close_and_wait
quiet_wine reg add "$shell_folders" /v "$downloads_id" /t REG_EXPAND_SZ /d '%USERPROFILE%\Downloads' /f \
    >/dev/null 2>&1 || fail "the Downloads known folder could not be put back"
rm -rf "$moved" "$downloads/perfil-viejo.zip"
echo "Downloads moved through its Location tab: that folder counted and cleaned, its hidden system desktop.ini" \
     "kept, the profile's Downloads untouched"

# --- 2. The Recycle Bin: the status counts its items; "Vaciar" empties it.

start_app
search_for papelera
wait_for_line 'Vaciar papelera de reciclaje'
shows_line 'Limpiar carpeta Descargas' && fail "the search for 'papelera' left the Downloads card shown"
wait_for_line 'Estado: 2 elementos'
tabs 1  # "Vaciar papelera"
xdotool key space
cancel
[[ "$(bin_items)" == 2 ]] || fail "Cancelar left $(bin_items) items in the Recycle Bin"
wait_for_line 'Estado: 2 elementos'
xdotool key space
confirm
wait_until 60 "the Recycle Bin still holds $(bin_items) items" bin_empty
wait_for_line 'Estado: papelera vacía'
close_and_wait
start_app
search_for papelera
wait_for_line 'Estado: papelera vacía'
tabs 1
xdotool key space
read_info_dialog 'Papelera vacía' 'La papelera ya está vacía\.'
close_and_wait
echo "Recycle Bin: two items counted, kept on Cancelar, emptied; an empty bin said so"

# --- 3. The converter, through the native dialogs; 4. each label shows the path picked, with backslashes.

# Picks a folder: Escape cancels the file dialog, then the folder dialog takes the path typed; its label then
# reads that path, or $2 (an extended regular expression) where OCR cannot read it exactly.
pick_folder_as_source() {
    xdotool key space  # "Seleccionar archivo o carpeta"
    wait_for_file_dialog
    xdotool key Escape
    wait_for_window 'Select Folder'
    xdotool type --delay 20 "$1"
    xdotool key Return
    wait_until 30 "the folder dialog did not close" no_window 'Select Folder'
    xdotool windowfocus --sync "$window"
    wait_for_line "${2:-$(literal "$1")}" paths
}

# From "Seleccionar archivo o carpeta": Tab to the check box, or on to "Convertir a WebP".
to_keep_checkbox() { tabs 3; }
convert_now() { xdotool key space; }

fotos_windows='C:\Fotos'
fotos=$drive_c/Fotos
fill_pictures "$fotos"

start_app
search_for webp
wait_for_line 'Convertir imágenes a WebP'
wait_for_line 'Ninguno seleccionado'
tabs 1
pick_folder_as_source "$fotos_windows"
to_keep_checkbox
tabs 1
convert_now
read_message_box 'Conversión completada'
expect_converted 5 1
for picture in "${pictures[@]}"; do
    [[ -f "$fotos/$picture" ]] || fail "$picture was deleted although the sources were to be kept"
    decodes "$fotos/$(webp_of "$picture")" || fail "no WebP file that decodes beside $picture"
done
[[ -f "$fotos/paseo/roto.png" && ! -e "$fotos/paseo/roto.webp" ]] || fail "the false picture was not skipped and kept"
close_and_wait
echo "Converter: a folder picked in the folder dialog, five pictures converted beside their sources, one skipped"

# The same with "Mantener archivos originales" unticked: the sources go, each WebP file decodes.
rm -rf "$fotos"
fill_pictures "$fotos"
start_app
search_for webp
wait_for_line 'Ninguno seleccionado'
tabs 1
pick_folder_as_source "$fotos_windows"
to_keep_checkbox
xdotool key space  # unticks it
tabs 1
convert_now
read_message_box 'Conversión completada'
expect_converted 5 1
for picture in "${pictures[@]}"; do
    [[ ! -e "$fotos/$picture" ]] || fail "$picture was kept although the sources were to go"
    decodes "$fotos/$(webp_of "$picture")" || fail "the WebP file of $picture does not decode"
done
[[ -f "$fotos/paseo/roto.png" ]] || fail "the false picture was deleted"
close_and_wait
echo "Converter: with the sources not kept, five sources gone and their WebP files decode"

# One file picked in the file dialog, and an output folder picked in the folder dialog.
rm -rf "$fotos"
fill_pictures "$fotos"
mkdir -p "$drive_c/Salida"
one_windows='C:\Fotos\paseo\playa.jpg'
salida_windows='C:\Salida'
start_app
search_for webp
wait_for_line 'Se guardará junto al archivo original'
tabs 1
xdotool key space
wait_for_file_dialog
xdotool type --delay 20 "$one_windows"
xdotool key Return
wait_until 30 "the file dialog did not close" no_file_dialog
xdotool windowfocus --sync "$window"
wait_for_line "$(literal "$one_windows")" paths
tabs 1
xdotool key space  # "Seleccionar carpeta de salida (opcional)"
wait_for_window 'Select Folder'
xdotool type --delay 20 "$salida_windows"
xdotool key Return
wait_until 30 "the folder dialog did not close" no_window 'Select Folder'
xdotool windowfocus --sync "$window"
wait_for_line "$(literal "$salida_windows")" paths
tabs 3  # the slider, the check box, "Convertir a WebP"
convert_now
read_message_box 'Conversión completada'
expect_converted 1 0
decodes "$drive_c/Salida/playa.webp" || fail "no WebP file that decodes in the output folder"
[[ -f "$fotos/paseo/playa.jpg" && ! -e "$fotos/paseo/playa.webp" ]] || fail "the source changed or got a WebP file beside it"
[[ "$(entries "$drive_c/Salida")" == playa.webp ]] || fail "the output folder holds: $(entries "$drive_c/Salida")"
close_and_wait
echo "Converter: one file picked in the file dialog, written into an output folder picked in the folder dialog"
# Converting before any pick warns; both pickers cancelled pick nothing; a folder without pictures says so.
mkdir -p "$drive_c/Textos"
printf 'notas\n' >"$drive_c/Textos/notas.txt"
start_app
search_for webp
wait_for_line 'Ninguno seleccionado'
tabs 5  # the two pickers, the slider, the check box, "Convertir a WebP"
convert_now
read_message_box 'Atención'
[[ "$(sed -n 4p <<<"$message")" == 'Seleccione un archivo o carpeta' ]] || fail "the warning read: $message"
xdotool windowfocus --sync "$window" key shift+Tab shift+Tab shift+Tab shift+Tab
xdotool key space  # "Seleccionar archivo o carpeta"
wait_for_file_dialog
xdotool key Escape
wait_for_window 'Select Folder'
xdotool key Escape
wait_until 30 "the folder dialog did not close" no_window 'Select Folder'
xdotool windowfocus --sync "$window"
tabs 1
xdotool key space  # "Seleccionar carpeta de salida (opcional)"
wait_for_window 'Select Folder'
xdotool key Escape
wait_until 30 "the folder dialog did not close" no_window 'Select Folder'
xdotool windowfocus --sync "$window"
wait_for_line 'Ninguno seleccionado'
wait_for_line 'Se guardará junto al archivo original'
tabs 3
convert_now
read_message_box 'Atención'
xdotool windowfocus --sync "$window" key shift+Tab shift+Tab shift+Tab shift+Tab
pick_folder_as_source 'C:\Textos'
tabs 4
convert_now
read_message_box 'Resultado'
[[ "$(sed -n 4p <<<"$message")" == 'No se encontraron imágenes compatibles.' ]] || fail "the result read: $message"
close_and_wait
echo "Converter: a warning before any pick, both pickers cancelled without a pick, a folder without pictures told"

# Pictures named in Spanish and with an emoji, two of them meeting in one WebP name, the sources not kept: the
# others convert and go; the two stay. The saving shown is the one on disk; each WebP file has its source's
# size and, where the source has it, its transparency.
mezcla=$drive_c/Mezcla
mkdir -p "$mezcla"
picture -size 160x120 plasma:fractal -seed 3 "$mezcla/foto.jpg"
picture -size 120x90 gradient:teal-orange "$mezcla/foto.png"
picture -size 96x72 xc:none -fill 'rgba(200,30,30,0.6)' -draw 'circle 48,36 48,10' "PNG32:$mezcla/año ñandú.png"
picture -size 130x70 gradient:red-green "$mezcla/café con leche.bmp"
picture -size 80x80 gradient:blue-yellow "$mezcla/😀 sonrisa.gif"
mixed=("año ñandú.png" "café con leche.bmp" "😀 sonrisa.gif")
declare -A facts=()
before=0
for picture in "${mixed[@]}"; do
    facts[$picture]=$(identify -format '%w %h %[channels]' "$mezcla/${picture}[0]")
    before=$((before + $(stat -c %s "$mezcla/$picture")))
done
start_app
search_for webp
wait_for_line 'Ninguno seleccionado'
tabs 1
pick_folder_as_source 'C:\Mezcla'
to_keep_checkbox
xdotool key space  # unticks it
tabs 1
convert_now
read_message_box 'Conversión completada'
after=0
for picture in "${mixed[@]}"; do
    webp=$mezcla/$(webp_of "$picture")
    [[ ! -e "$mezcla/$picture" ]] || fail "$picture was kept although the sources were to go"
    decodes "$webp" || fail "the WebP file of $picture does not decode"
    [[ "$(identify -format '%w %h %[channels]' "$webp")" == "${facts[$picture]}" ]] ||
        fail "the WebP file of $picture is $(identify -format '%w %h %[channels]' "$webp"), its source ${facts[$picture]}"
    after=$((after + $(stat -c %s "$webp")))
done
saved=$(python3 -c 'import decimal, sys
saving = decimal.Decimal(int(sys.argv[1]) - int(sys.argv[2])) / 1048576
print(saving.quantize(decimal.Decimal("0.01"), rounding=decimal.ROUND_HALF_EVEN))' "$before" "$after")
[[ "$(sed -n 4,6p <<<"$message")" == "Imágenes convertidas: 3"$'\n'"Omitidas: 2"$'\n'"Espacio ahorrado: $saved MB" ]] ||
    fail "the result read: $message (the saving on disk is $saved MB)"
[[ -f "$mezcla/foto.jpg" && -f "$mezcla/foto.png" ]] || fail "a source of the shared name foto.webp was deleted"
decodes "$mezcla/foto.webp" || fail "foto.webp does not decode"
close_and_wait
echo "Converter: names with ñ, accents and an emoji converted and gone, sizes and transparency kept, saving" \
     "$saved MB as on disk; two sources of one WebP name both kept"

# The root of a drive (a USB stick, an SD card): the WebP files go beside their sources there. One picture
# held open by another program stays, with its WebP file, and is counted skipped.
stick=$scratch/stick
mkdir -p "$stick/dcim"
ln -sfn "$stick" "$WINEPREFIX/dosdevices/r:"
picture -size 160x120 gradient:navy-gold "$stick/raiz.png"
picture -size 120x90 plasma:fractal -seed 5 "$stick/dcim/img_0001.jpg"
picture -size 100x80 gradient:white-black "$stick/dcim/img_0002.png"
wine "$hold_open" 'R:\dcim\img_0002.png' >"$scratch/held.txt" 2>&1 </dev/null &
holder=$!
# The holder's output may not exist yet when the wait starts.
held() { [[ "$(tr -d '\r' 2>/dev/null <"$scratch/held.txt")" == held ]]; }
wait_until 60 "the picture was not held open" held
# Wine's trace of file calls shows every path the app names: none may have an empty component after the drive,
# which Windows refuses after \\?\ (Wine accepts it).
app_trace=$scratch/file-trace.txt WINEDEBUG=+file start_app
search_for webp
wait_for_line 'Ninguno seleccionado'
tabs 1
# shellcheck disable=SC1003  # a drive's root, not an escaped quote
stick_root='R:\'
# A drive alone is too short a line for OCR to read its colon (it reads "i"), or its colon and backslash (beneath
# a focused button, it reads "y"); the rest is exact, and the WebP files beside the sources below show the pick.
# shellcheck disable=SC1003  # a backslash, not an escaped quote
pick_folder_as_source "$stick_root" 'R([:i]\\|y)'
to_keep_checkbox
xdotool key space  # unticks it
tabs 1
convert_now
read_message_box 'Conversión completada'
kill -9 "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true
holder=
[[ "$(sed -n 4,5p <<<"$message")" == "Imágenes convertidas: 2"$'\n'"Omitidas: 1" ]] || fail "the result read: $message"
[[ "$message" == *'dcim\img_0002.png'* ]] || fail "the held picture is not named among the skipped: $message"
for picture in raiz.png dcim/img_0001.jpg; do
    [[ ! -e "$stick/$picture" ]] || fail "R:\\$picture was kept although the sources were to go"
    decodes "$stick/$(webp_of "$picture")" || fail "no WebP file that decodes beside R:\\$picture"
done
[[ -f "$stick/dcim/img_0002.png" ]] || fail "the picture held open was deleted"
decodes "$stick/dcim/img_0002.webp" || fail "the WebP file of the held picture is not there"
close_and_wait
# The trace writes each backslash twice: one separator is \\, an empty component \\\\ (after the drive), or a
# name opened relative to a folder's handle that starts with a separator.
# shellcheck disable=SC1003  # backslashes, not escaped quotes
grep -qF '\\??\\R:\\' "$scratch/file-trace.txt" || fail "Wine's file trace does not show the app's calls"
# shellcheck disable=SC1003
if grep -F 'R:\\\\' "$scratch/file-trace.txt" >&2 ||
    grep -E 'NtCreateFile .*name=L"\\\\[^?].* root=0x' "$scratch/file-trace.txt" >&2; then
    fail "a path named by the app has an empty component"
fi
echo "Converter: pictures at the root of drive R: converted and gone, no path with an empty component in Wine's" \
     "file trace; one held open by another program kept"

# --- At 144 DPI (Wine's LogPixels), as on a laptop at 150 %: the window grows, and a journey still goes.
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
rm -rf "$fotos"
fill_pictures "$fotos"
start_app
width_at_144=$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^WIDTH=//p')
((width_at_144 * 10 >= width_at_96 * 13)) || fail "at 144 DPI the window is $width_at_144 wide, at 96 DPI $width_at_96"
search_for webp
wait_for_line 'Ninguno seleccionado'
tabs 1
pick_folder_as_source "$fotos_windows"
tabs 4
convert_now
read_message_box 'Conversión completada'
expect_converted 5 1
close_and_wait
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
echo "At 144 DPI: the window $width_at_144 pixels wide (at 96 DPI $width_at_96), a folder converted"
# --- A long run: the window answers the system throughout (probe_hung.exe asks it as Windows does before it greys
# a window out as "No responde"), and the message box comes once the last picture is converted.
rm -rf "$fotos"
mkdir -p "$fotos"
long_run=20
convert -size 1200x900 xc: +noise Random "$fotos/foto-01.png"  # noise, which WebP encodes slowly
for ((i = 2; i <= long_run; ++i)); do cp "$fotos/foto-01.png" "$(printf '%s/foto-%02d.png' "$fotos" "$i")"; done
start_app
search_for webp
wait_for_line 'Ninguno seleccionado'
tabs 1
pick_folder_as_source "$fotos_windows"
stop_probing=$scratch/stop-probing
rm -f "$stop_probing"
wine "$probe_hung" Tarvelo "$(winepath -w "$stop_probing")" </dev/null >"$scratch/probe.txt" 2>&1 &
prober=$!
wait_until 30 "the probe did not find the window" grep -qs '^probing' "$scratch/probe.txt"
tabs 4  # the two pickers, the slider, the check box, "Convertir a WebP"
convert_now
# The run ends as its message box shows; the probe stops there, before the box is read through the clipboard
# (Qt's copy to it holds the UI thread for a second or two under Wine).
wait_for_window 'Conversión completada'
touch "$stop_probing"
probed=0
wait "$prober" || probed=$?
cat "$scratch/probe.txt" >&2
((probed == 0)) || fail "the window did not answer the system within a second throughout the run"
read_message_box 'Conversión completada'
expect_converted "$long_run" 0
[[ "$(find "$fotos" -name '*.webp' | wc -l)" == "$long_run" ]] || fail "not every picture of the long run converted"
close_and_wait
echo "A long run of $long_run pictures: $(tail -n 1 "$scratch/probe.txt" | tr -d '\r')"
echo "Tarvelo.exe under Wine: every journey taken through the native dialogs, each closed with status 0"
