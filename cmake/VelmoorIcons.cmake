# The program's icons come from one free icon theme, Adwaita (Debian's adwaita-icon-theme, which
# scripts/setup.sh installs; LGPL-3 or CC-BY-SA-3.0). Each is copied at configure time under the
# name the views use, below VELMOOR_ICONS_DIR, and compiled into the Qt resources from there.
set(VELMOOR_ICON_THEME_DIR "/usr/share/icons/Adwaita/48x48" CACHE PATH
  "The icon theme's 48-pixel folder the program's icons are taken from")
set(VELMOOR_ICONS_DIR "${PROJECT_BINARY_DIR}/icons")

# name the views use (Common/Resources/<name>.png) = the theme's icon
set(_velmoor_theme_icons
  about_info_40=legacy/help-about
  active_profile_64=legacy/user-available
  active_profile_secured_64=legacy/changes-prevent
  add_64=legacy/list-add
  add_agent_512=legacy/list-add
  add_new_backup_blue_64=legacy/list-add
  addon_profiles_64=legacy/emblem-documents
  archived_profile_64=legacy/document-open-recent
  ass_folder_64=places/folder
  attachment_blue_64=legacy/mail-attachment
  back_64=legacy/go-previous
  backup_now_64=legacy/document-save
  backup_saved_64=legacy/document-save-as
  calendar_64=mimetypes/x-office-calendar
  checked_64=legacy/emblem-default
  clock_green_64=legacy/appointment-new
  clock_orange_64=legacy/appointment-soon
  clock_red_64=legacy/appointment-missed
  close_gray_64=legacy/window-close
  convert_data_white_40=legacy/view-refresh
  daily_report_64=mimetypes/x-office-spreadsheet
  dashboard_64=legacy/go-home
  dashboard_white_40=legacy/go-home
  eml_file_64=legacy/mail-read
  envelope_64=legacy/emblem-mail
  error_64=legacy/dialog-error
  folder_64=places/folder
  folder_deleted_64=places/user-trash
  folder_yellow_64=places/folder
  ftp_64=places/network-server
  hard_disk_64=devices/drive-harddisk
  help_40=legacy/help-browser
  import_data_64=legacy/document-open
  import_data_white_40=legacy/document-open
  import_header_white_40=legacy/document-open
  info_blue_64=legacy/dialog-information
  info_orange_64=legacy/dialog-warning
  key_64=legacy/dialog-password
  license_notification_64=legacy/software-update-available
  local_profiles_64=legacy/system-users
  local_profiles_white_40=legacy/system-users
  location_64=legacy/mark-location
  lock_open_64=legacy/changes-allow
  log_64=legacy/accessories-text-editor
  mbox_file_64=legacy/mail-unread
  missing_attachment_64=legacy/mail-mark-important
  notes_64=mimetypes/text-x-generic
  online_error_64=legacy/network-error
  open_archive_64=legacy/document-open
  open_archive_white_40=legacy/document-open-recent
  other_email_64=legacy/mail-send-receive
  passive_profile_64=legacy/user-offline
  passive_profile_secured_64=legacy/system-lock-screen
  person_64=status/avatar-default
  phone_64=legacy/call-start
  preferences_white_40=legacy/preferences-system
  quit_64=legacy/application-exit
  recurring_64=legacy/view-refresh
  remote_profile_64=legacy/user-info
  replica_mode_64=legacy/edit-copy
  retrieve_data_64=legacy/document-revert
  search_data_white_40=legacy/system-search
  settings_64=legacy/preferences-system
  shield_green_64=legacy/security-high
  snapshot_64=legacy/camera-photo
  space_64=places/folder-remote
  spaces_white_40=places/folder-remote
  stop_64=legacy/process-stop
  stop_progress_64=legacy/media-playback-stop
  store_root_folder_64=devices/drive-harddisk
  success_64=legacy/emblem-default
  thumbtack_64=legacy/starred
  thumbtack_unsel_64=legacy/non-starred
  trash_green_64=places/user-trash
  trash_red_64=status/user-trash-full
  upload_64=legacy/document-send
  usb_auto_copy_64=devices/media-removable
  vlm_file_64=mimetypes/package-x-generic
  warning_64=legacy/dialog-warning)

set(VELMOOR_ICON_FILES)
foreach(_pair IN LISTS _velmoor_theme_icons)
  string(REPLACE "=" ";" _pair "${_pair}")
  list(GET _pair 0 _name)
  list(GET _pair 1 _icon)
  set(_source "${VELMOOR_ICON_THEME_DIR}/${_icon}.png")
  if(NOT EXISTS "${_source}")
    message(FATAL_ERROR "The icon ${_source} is missing: scripts/setup.sh installs adwaita-icon-theme")
  endif()
  configure_file("${_source}" "${VELMOOR_ICONS_DIR}/Common/Resources/${_name}.png" COPYONLY)
  list(APPEND VELMOOR_ICON_FILES "${VELMOOR_ICONS_DIR}/Common/Resources/${_name}.png")
endforeach()

# The sidebar's group arrow (light, for the dark sidebar), at the path of the controls style's own indicator.
set(_velmoor_arrow "${VELMOOR_ICONS_DIR}/Imagine/Overrides/combobox-indicator-disabled.png")
configure_file("${VELMOOR_ICON_THEME_DIR}/legacy/go-down.png" "${_velmoor_arrow}" COPYONLY)
list(APPEND VELMOOR_ICON_FILES "${_velmoor_arrow}")
