// The interface objects of the in-memory MAPI, as far as the provider, the JSON dump and the
// tests reach them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/mapi/MAPIInterfaces.h"
#include "tests/mapisim/SimMessageData.h"

namespace mapisim {

class Store;

// A message object over `data`; a top-level one carries `entryId` once saved (empty before).
IMessage* NewMessageObject(std::shared_ptr<Store> store, MessageData data, std::string entryId);
IAddrBook* NewAddressBook();
// A stream over `bytes`, read-only.
IStream* NewReadStream(std::string bytes);
// A table over `rows` (each the cells of one row).
IMAPITable* NewTable(std::vector<PropMap> rows);

// The contents of a message object of this provider; null for any other object.
const MessageData* MessageContents(IMessage* message);
Store* MessageStore(IMessage* message);

// The properties a message shows beyond its stored ones, by id.
void AddComputedMessageProps(const MessageData& data, PropMap& props);
// Whether SetProps must leave the property to the provider.
bool IsComputedMessageProp(ULONG id);

}  // namespace mapisim
