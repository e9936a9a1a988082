// Whole profiles of the fake Outlook as JSON, for tests and tools that want an Outlook with its
// stores, folders and messages set up in one go:
//
//   {"install": "64-bit",                      (optional: "none", "empty", "32-bit", "64-bit", "junk")
//    "profiles": [{"name": "Outlook", "default": true, "searchKey": "0A1B",
//                  "stores": [{"name": "Mailbox",
//                              "folders": [{"name": "Inbox", "class": "IPF.Note",
//                                           "messages": [<a message as SimJson.h writes it>],
//                                           "folders": [...]}]}]}]}
//
// Folders are made below the top of the information store; one named "Inbox" at that level is
// the store's own Inbox.
#pragma once

#include <string>

namespace mapisim {

class Outlook;

// Loads `json` into `outlook`. The whole text is checked first, its messages included, so that a
// refused text (the reason in `error`) leaves the fake as it was. Counts, sizes and the nesting of
// folders are bounded.
bool LoadProfiles(Outlook& outlook, const std::string& json, std::string& error);

}  // namespace mapisim
