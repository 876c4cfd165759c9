# Sourced by run.sh and control.sh: every special folder redirected into
# ./run/ of the checkout (git-ignored), so both programs see the same
# installation, configuration and data folder, and the information server's
# defaults seeded there when missing. Expects the checkout as the working
# folder.
run="$PWD/run"
declare -A folders=(
  [PROGRAMS]=programs [PERSONAL]=documents [FAVORITES]=favorites [STARTUP]=startup
  [RECENT]=recent [SENDTO]=sendto [STARTMENU]=startmenu [DESKTOP]=desktop
  [FONTS]=fonts [TEMPLATES]=templates [COMMON_STARTMENU]=common-startmenu
  [COMMON_PROGRAMS]=common-programs [COMMON_STARTUP]=common-startup
  [COMMON_DESKTOP]=common-desktop [APPDATA]=appdata [COMMON_FAVORITES]=common-favorites
  [INTERNET_CACHE]=cache [COOKIES]=cookies [HISTORY]=history
  [COMMON_APPDATA]=common-appdata [PROGRAM_FILES]=program-files
  [PROGRAM_FILES_COMMON]=program-files-common [COMMON_TEMPLATES]=common-templates
  [COMMON_DOCUMENTS]=common-documents [TEMP]=tmp
)
for name in "${!folders[@]}"; do
  mkdir -p "$run/${folders[$name]}"
  export "VELORA_${name}_DIR=$run/${folders[$name]}"
done
# The pid file both programs use unless given another.
pid_file="run/veloraServer.pid"

# The information server's default formats file and page templates (share/),
# when the run has none of its own yet; the generators read the templates
# from HTML/HTML/ of the HTML folder.
product="$VELORA_COMMON_APPDATA_DIR/Halden Systems/velora 6"
mkdir -p "$product/HTML/HTML"
[[ -e $product/velora.hfm ]] || cp share/velora.hfm "$product/velora.hfm"
if [[ ! -e $product/HTML/HTML/velora.content.main.html ]]; then
  cp -R share/HTML/. "$product/HTML/HTML/"
fi
# The message pages link their style sheet beside the pages, as the pages link
# theirs (message.css of the templates), instead of the maker's address: a
# first configuration says so, with the run's formats file and HTML folder
# (a file without them would read them empty).
config="$product/veloraServer.cfg"
if [[ ! -e $config ]]; then
  xml_text() { sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' <<<"$1"; }
  cat >"$config" <<EOF
<?xml version="1.0" encoding="utf-8"?>
<Storage>
  <HTMLFormatsFile>$(xml_text "$product/velora.hfm")</HTMLFormatsFile>
  <HTMLFolder>$(xml_text "$product/HTML")</HTMLFolder>
  <MessageCSSFile>message.css</MessageCSSFile>
</Storage>
EOF
fi
