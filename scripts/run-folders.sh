# Sourced by run.sh and control.sh: every special folder redirected into
# ./run/ of the checkout (git-ignored), so both programs see the same
# installation, configuration and data folder. Expects the checkout as the
# working folder.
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
