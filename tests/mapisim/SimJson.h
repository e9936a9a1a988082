// A message of the in-memory MAPI as canonical JSON, and back: properties sorted by tag (named
// ones by their name, after the others), recipient rows, attachments with the SHA-256 of their
// data, embedded messages inside their attachments. The same contents always give the same text,
// so two dumps compare as strings and a fixture can be checked byte for byte.
#pragma once

#include <memory>
#include <string>

#include "platform/mapi/MAPIInterfaces.h"

namespace mapisim {

class Store;

// The current contents of an open message of this provider; empty for any other object. The
// store-given PR_ENTRYID is left out; the computed properties are written as they read.
std::string DumpMessage(IMessage* message);

// Loads `json` as a new top-level message saved in `store` and opens it (one reference for the
// caller). Null with the reason in `error` when the text is not such a message; the loader bounds
// every count, size and nesting depth, and a failed load leaves the store as it was.
IMessage* LoadMessage(const std::shared_ptr<Store>& store, const std::string& json, std::string& error);

}  // namespace mapisim
