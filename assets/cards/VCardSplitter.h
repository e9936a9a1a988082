// Splits the text of a vCard file into its cards: address books and phones export whole books
// as one file, and every card of it is a contact.
#pragma once

#include <string>
#include <vector>

namespace DraveneMIMEEngineCommon {

// Each card of `text` (lines ended by CR LF), from its BEGIN:VCARD to the END:VCARD that closes
// it, in file order; a card nested inside another (a vCard 2.1 AGENT) stays part of the card
// around it. Lines outside every card are left out; a card the text never ends runs to the end.
// A text without a BEGIN:VCARD line gives no cards.
std::vector<std::string> SplitVCards(const std::string& text);

}  // namespace DraveneMIMEEngineCommon
