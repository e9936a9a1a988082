# The one list of library folders, from the bottom up. A source (or a test under tests/<folder>)
# may include headers of its own library and of the layers below it, never of a layer above nor
# of another library on the same layer. A lower library reaches a higher one only through an
# interface declared low and filled from above (a setter, a registry, callbacks).
#
# Each item is one layer; a layer may name several folders, separated by spaces. "x/*" stands for
# every folder directly under x/, each its own library. A folder takes the first item that names
# it most specifically (the longest entry; the lower of equals), so a folder listed on its own
# keeps its place whether it stands below or above the item that would otherwise cover it.
# New libraries under stores/, sources/ and ui/ join without an edit here; any other new folder
# must be added (velmoor_library stops the configure step until it is).
#
# Folders joined by "+" are one library built from all of them: includes among them are the
# library's own, while each keeps its folder name and include paths.
set(VELMOOR_LAYERS
  "platform"
  "core"
  "streams"
  # The MAPI property, stream and text helpers: the e-mail items, the PST layer and the converters
  # build MAPI items with them; the rest of sources/mapi sits above the converters.
  "sources/mapi/props"
  "assets"
  # The query-tree types the view cache reads; the rest of search/ sits above the stores.
  "search/query"
  "ews cloud pst"
  # The message, contact and calendar converters read PST, EWS and Outlook for Mac items and are
  # used by the sources and the export stores.
  "converters"
  # The archive engine holds the item bodies of every backup: the view cache sits on it.
  "stores/archive"
  "stores/*"
  # The Entourage bundle store (sources/olm) builds its folders on the vCard and iCalendar folders.
  "sources/vcard-ical"
  "sources/*"
  # The Outlook for Mac and Entourage converters take the records of those sources.
  "converters/olk converters/olm"
  "search"
  "profiles"
  "agents"
  "tasks"
  "ui/framework"
  # The views (workflows, dashboard, finder, settings) push, show and build each other's pages in
  # every direction, so they are one library; other folders under ui/ sit beside it.
  "ui/workflows+ui/dashboard+ui/finder+ui/settings ui/*"
  "app")
