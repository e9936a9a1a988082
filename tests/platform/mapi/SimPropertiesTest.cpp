// Property bags of the in-memory MAPI: what the provider computes, how it converts on read, how
// it reports what is missing, entry ids, and named properties.
#include "tests/platform/mapi/SimTestSupport.h"

#include <cstring>

namespace mapisimtest {
namespace {

using SimProperties = SimTest;

// The same two tags are read at three stages: before an attachment exists, after one is dropped
// unsaved, and after one is saved. Only the last may change them.
TEST_F(SimProperties, AttachmentSaveSetsHasAttachAndTheMessageFlag)
{
    Ref<IMessage> message(NewMessage());
    ASSERT_EQ(SetProps(message.get(), {Long(PR_MESSAGE_FLAGS, MSGFLAG_READ)}), S_OK);
    {
        auto before = GetProps(message.get(), TagArray {PR_HASATTACH, PR_MESSAGE_FLAGS});
        ASSERT_EQ(before->hr, S_OK);
        EXPECT_EQ((*before)[0].Value.b, 0);
        EXPECT_EQ((*before)[1].Value.l, LONG(MSGFLAG_READ));
    }
    // An attachment that is created but never saved leaves the message without attachments.
    {
        // Leaving this scope releases the attachment without SaveChanges, so the next read sees a
        // message on which CreateAttach alone has run.
        Ref<IAttach> unsaved;
        ULONG number = 0;
        ASSERT_EQ(message->CreateAttach(nullptr, 0, &number, unsaved.out()), S_OK);
    }
    auto between = GetProps(message.get(), TagArray {PR_HASATTACH});
    EXPECT_EQ((*between)[0].Value.b, 0);

    // AddAttachment saves the attachment but not the message, so the computed values must follow
    // the attachment's own save.
    AddAttachment(message.get(), "data", u"a.txt");
    auto after = GetProps(message.get(), TagArray {PR_HASATTACH, PR_MESSAGE_FLAGS});
    ASSERT_EQ(after->hr, S_OK);
    EXPECT_EQ((*after)[0].ulPropTag, PR_HASATTACH);
    EXPECT_EQ((*after)[0].Value.b, 1);
    // The attachment bit is added to the flags stored at the start: MSGFLAG_READ (0x1) stays set
    // and MSGFLAG_HASATTACH (0x10) joins it, giving 0x11.
    EXPECT_EQ((*after)[1].Value.l, LONG(MSGFLAG_READ | MSGFLAG_HASATTACH));
    // The computed property cannot be written.
    SPropProblemArray* problems = nullptr;
    SPropValue clear = Bool(PR_HASATTACH, false);
    // SetProps succeeds as a call even though its only value is refused; the refusal shows up just
    // in the problem array. The SetProps helper passes no array and would hide it, so the method
    // is called directly here. The array belongs to the caller, hence the owning pointer.
    ASSERT_EQ(message->SetProps(1, &clear, &problems), S_OK);
    MAPIBufferPtr<SPropProblemArray> owned(problems);
    ASSERT_TRUE(owned);
    ASSERT_EQ(owned->cProblem, 1u);
    EXPECT_EQ(owned->aProblem[0].scode, MAPI_E_COMPUTED);
}

// Each list picks the recipients of one type and joins their names with "; " in the order they
// were added. Ann and Cid are added with Bob between them, so "Ann; Cid" shows that other types
// are skipped without disturbing the order.
TEST_F(SimProperties, DisplayListsFollowTheRecipientTable)
{
    Ref<IMessage> message(NewMessage());
    AddRecipient(message.get(), u"Ann", MAPI_TO);
    AddRecipient(message.get(), u"Bob", MAPI_CC);
    AddRecipient(message.get(), u"Cid", MAPI_TO);
    AddRecipient(message.get(), u"Dee", MAPI_BCC);
    auto read = GetProps(message.get(), TagArray {PR_DISPLAY_TO_W, PR_DISPLAY_CC_W, PR_DISPLAY_BCC_W});
    ASSERT_EQ(read->hr, S_OK);
    EXPECT_EQ(std::u16string((*read)[0].Value.lpszW), u"Ann; Cid");
    EXPECT_EQ(std::u16string((*read)[1].Value.lpszW), u"Bob");
    EXPECT_EQ(std::u16string((*read)[2].Value.lpszW), u"Dee");

    // Removing Ann (row 0) changes the To list at once.
    SPropValue row = Long(PR_ROWID, 0);
    // One entry holding one property: PR_ROWID alone picks the recipient to remove. Ann was added
    // first and so has row id 0.
    ADRLIST list {1, {{0, 1, &row}}};
    ASSERT_EQ(message->ModifyRecipients(MODRECIP_REMOVE, &list), S_OK);
    auto after = GetProps(message.get(), TagArray {PR_DISPLAY_TO_W});
    EXPECT_EQ(std::u16string((*after)[0].Value.lpszW), u"Cid");
}

TEST_F(SimProperties, TextConvertsThroughTheCodePageAndHtmlIsOneProperty)
{
    Ref<IMessage> message(NewMessage());
    ASSERT_EQ(SetProps(message.get(), {Unicode(PR_SUBJECT_W, u"Gr\u00FC\u00DFe \u20AC")}), S_OK);
    // The bytes expected for one stored subject under each code page. The literals are split after
    // \xDF because the following "e" is a hex digit and would otherwise be taken into the escape.
    struct Case {
        int codePage;
        std::string bytes;
    } cases[] = {
        {1252, "Gr\xFC\xDF" "e \x80"},
        {28591, "Gr\xFC\xDF" "e ?"},
        {65001, "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        // The subject is stored once, before the loop, and the code page changes between reads, so
        // the conversion has to happen on read and not when the value is set.
        provider.SetCodePage(c.codePage);
        auto read = GetProps(message.get(), TagArray {CHANGE_PROP_TYPE(PR_SUBJECT_W, PT_STRING8)}, 0);
        ASSERT_EQ(read->hr, S_OK);
        EXPECT_EQ((*read)[0].ulPropTag, CHANGE_PROP_TYPE(PR_SUBJECT_W, PT_STRING8));
        const std::string got((*read)[0].Value.lpszA);
        // Only the first five bytes, "Gr", FC, DF and "e", are compared for Latin-1. What stands
        // in for the euro sign is left open.
        if (c.codePage == 28591)
            EXPECT_EQ(got.substr(0, 5), c.bytes.substr(0, 5)) << "the euro sign has no Latin-1 byte";
        else
            EXPECT_EQ(got, c.bytes);
    }

    // 8-bit text stored reads as Unicode through the same code page.
    provider.SetCodePage(1252);
    // The loop leaves code page 65001 active, where a lone E9 is not a valid sequence. That is why
    // 1252 is set again before this text is stored and read.
    ASSERT_EQ(SetProps(message.get(), {String8(CHANGE_PROP_TYPE(PR_BODY_W, PT_STRING8), "caf\xE9")}), S_OK);
    auto body = GetProps(message.get(), TagArray {PR_BODY_W});
    EXPECT_EQ(std::u16string((*body)[0].Value.lpszW), u"caf\u00E9");

    // PR_HTML written as 8-bit text reads back as binary, and the other way round.
    ASSERT_EQ(SetProps(message.get(), {String8(0x1013001E, "<p>hi</p>")}), S_OK);
    // The high word 0x1013 is the property id and the low word the type: 001E is 8-bit text, 0102
    // is binary. Both tags therefore name one property, and the type in the request decides the
    // form of the answer.
    auto html = GetProps(message.get(), TagArray {0x10130102});
    ASSERT_EQ(html->hr, S_OK);
    EXPECT_EQ(Bytes((*html)[0].Value.bin), "<p>hi</p>");
    // This replaces the value written as text above, so the different markup proves that the
    // second read does not return the earlier one.
    ASSERT_EQ(SetProps(message.get(), {Binary(0x10130102, "<b>x</b>")}), S_OK);
    auto text = GetProps(message.get(), TagArray {0x1013001E}, 0);
    EXPECT_EQ(std::string((*text)[0].Value.lpszA), "<b>x</b>");
}

TEST_F(SimProperties, TypesThatCannotConvertComeBackAsErrors)
{
    Ref<IMessage> message(NewMessage());
    ASSERT_EQ(SetProps(message.get(), {Long(PR_MESSAGE_FLAGS, 1), Unicode(PR_SUBJECT_W, u"s")}), S_OK);
    // Both properties exist, so the errors can only come from the requested types: a number as
    // text, text as binary, and a single string as a multi-valued one.
    auto read = GetProps(message.get(), TagArray {CHANGE_PROP_TYPE(PR_MESSAGE_FLAGS, PT_UNICODE),
                                                  CHANGE_PROP_TYPE(PR_SUBJECT_W, PT_BINARY),
                                                  CHANGE_PROP_TYPE(PR_SUBJECT_W, PT_MV_UNICODE)});
    ASSERT_EQ(read->hr, MAPI_W_ERRORS_RETURNED);
    // Failed conversions keep their place in the result, so entry k still answers tag k.
    ASSERT_EQ(read->count, 3u);
    for (ULONG k = 0; k < 3; ++k) {
        EXPECT_EQ(PROP_TYPE((*read)[k].ulPropTag), PT_ERROR) << k;
        EXPECT_EQ((*read)[k].Value.err, MAPI_E_UNEXPECTED_TYPE) << k;
    }
}

TEST_F(SimProperties, MissingPropertiesWarnWithErrorEntries)
{
    Ref<IMessage> message(NewMessage());
    ASSERT_EQ(SetProps(message.get(), {Unicode(PR_SUBJECT_W, u"here")}), S_OK);
    auto all = GetProps(message.get(), TagArray {PR_SUBJECT_W});
    EXPECT_EQ(all->hr, S_OK);
    // One tag is present and one is missing. The value that was found must still come back at its
    // own index beside the error entry.
    auto some = GetProps(message.get(), TagArray {PR_SUBJECT_W, PR_BODY_W});
    ASSERT_EQ(some->hr, MAPI_W_ERRORS_RETURNED);
    // MAPI_W_ERRORS_RETURNED has a clear severity bit, so a caller that tests only for failure
    // must also look at the type of each entry.
    EXPECT_TRUE(SUCCEEDED(some->hr)) << "a warning, not a failure";
    ASSERT_TRUE(some->values);
    EXPECT_EQ((*some)[0].ulPropTag, PR_SUBJECT_W);
    // The error entry keeps the id of the requested property and replaces only its type, so the
    // caller can still tell which one is missing.
    EXPECT_EQ((*some)[1].ulPropTag, PROP_TAG(PT_ERROR, PROP_ID(PR_BODY_W)));
    EXPECT_EQ((*some)[1].Value.err, MAPI_E_NOT_FOUND);
}

TEST_F(SimProperties, OnlyTopLevelMessagesHaveEntryIds)
{
    Ref<IMessage> message(NewMessage());
    auto unsaved = GetProps(message.get(), TagArray {PR_ENTRYID});
    EXPECT_EQ(unsaved->hr, MAPI_W_ERRORS_RETURNED) << "a message gets its entry id when it is saved";
    // KEEP_OPEN_READWRITE leaves the message open for changes, which the CreateAttach call further
    // down relies on.
    ASSERT_EQ(message->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    auto saved = GetProps(message.get(), TagArray {PR_ENTRYID});
    ASSERT_EQ(saved->hr, S_OK);
    const std::string entryId = Bytes((*saved)[0].Value.bin);
    EXPECT_FALSE(entryId.empty());
    // Opening by the id shows that it leads to a message in the store. Ref takes over the returned
    // reference and releases it.
    Ref<IMessage> reopened(store->OpenMessage(store, entryId));
    ASSERT_TRUE(reopened.get());

    Ref<IAttach> attachment;
    ULONG number = 0;
    ASSERT_EQ(message->CreateAttach(nullptr, 0, &number, attachment.out()), S_OK);
    Ref<IMessage> embedded;
    ASSERT_EQ(attachment->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, MAPI_CREATE | MAPI_MODIFY,
                                       reinterpret_cast<IUnknown**>(embedded.out())),
              S_OK);
    // The embedded message is saved before its id is read, so the missing entry id cannot be put
    // down to an unsaved message, as it could in the first read above.
    ASSERT_EQ(embedded->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    auto inner = GetProps(embedded.get(), TagArray {PR_ENTRYID});
    EXPECT_EQ(inner->hr, MAPI_W_ERRORS_RETURNED);
    EXPECT_EQ(PROP_TYPE((*inner)[0].ulPropTag), PT_ERROR);
}

TEST_F(SimProperties, NamedPropertiesGetStoreIdsFromTheNamedRange)
{
    Ref<IMessage> message(NewMessage());
    GUID addressSet = PSETID_Address;
    GUID mapiSet = PS_MAPI;
    GUID publicStrings = PS_PUBLIC_STRINGS;
    char16_t keywords[] = u"Keywords";
    // The second member says which part of Kind is valid: lID for MNID_ID, lpwstrName for
    // MNID_STRING. The structures only point at the GUIDs and the name, so these locals must
    // outlive the calls.
    MAPINAMEID email {&addressSet, MNID_ID, {}};
    email.Kind.lID = 0x8083;
    MAPINAMEID plain {&mapiSet, MNID_ID, {}};
    plain.Kind.lID = 0x0037;
    MAPINAMEID text {&publicStrings, MNID_STRING, {}};
    text.Kind.lpwstrName = keywords;
    MAPINAMEID* names[] = {&email, &plain, &text};

    // Without MAPI_CREATE an unknown name is an error tag and the call warns.
    MAPIBufferPtr<SPropTagArray> lookup;
    // The tags come back in the order of the names. A PS_MAPI number resolves without being
    // registered, while the other two names are still unknown to the store.
    ASSERT_EQ(message->GetIDsFromNames(3, names, 0, lookup.Receive()), MAPI_W_ERRORS_RETURNED);
    EXPECT_EQ(lookup->aulPropTag[0], PROP_TAG(PT_ERROR, 0));
    EXPECT_EQ(lookup->aulPropTag[1], PROP_TAG(PT_UNSPECIFIED, 0x0037)) << "PS_MAPI numbers are the plain ids";
    EXPECT_EQ(lookup->aulPropTag[2], PROP_TAG(PT_ERROR, 0));

    MAPIBufferPtr<SPropTagArray> created;
    // New names take the next free id from 0x8000 up: email gets 0x8000 and text 0x8001. The
    // PS_MAPI name in between uses up no number.
    ASSERT_EQ(message->GetIDsFromNames(3, names, MAPI_CREATE, created.Receive()), S_OK);
    EXPECT_EQ(PROP_ID(created->aulPropTag[0]), 0x8000u);
    EXPECT_EQ(PROP_ID(created->aulPropTag[1]), 0x0037u);
    EXPECT_EQ(PROP_ID(created->aulPropTag[2]), 0x8001u);

    // The same names give the same ids again, from any message of the store; another store
    // numbers its own names.
    Ref<IMessage> other(NewMessage());
    MAPIBufferPtr<SPropTagArray> again;
    // No MAPI_CREATE here, so S_OK proves the names were already known, although the first message
    // was never saved.
    ASSERT_EQ(other->GetIDsFromNames(3, names, 0, again.Receive()), S_OK);
    EXPECT_EQ(again->aulPropTag[0], created->aulPropTag[0]);
    EXPECT_EQ(again->aulPropTag[2], created->aulPropTag[2]);
    // An id of the named range that the store never gave out is refused; a given one is stored.
    SPropValue values[] = {Unicode(PROP_TAG(PT_UNICODE, 0x8123), u"stale"),
                           Unicode(CHANGE_PROP_TYPE(created->aulPropTag[0], PT_UNICODE), u"a@b.c")};
    SPropProblemArray* problems = nullptr;
    ASSERT_EQ(message->SetProps(2, values, &problems), S_OK);
    MAPIBufferPtr<SPropProblemArray> owned(problems);
    ASSERT_TRUE(owned);
    ASSERT_EQ(owned->cProblem, 1u);
    // The index is the position in the values array. Refusing entry 0 does not stop entry 1 from
    // being stored, as the read below confirms.
    EXPECT_EQ(owned->aProblem[0].ulIndex, 0u);
    EXPECT_EQ(owned->aProblem[0].scode, MAPI_E_INVALID_PARAMETER);
    auto stored = GetProps(message.get(), TagArray {CHANGE_PROP_TYPE(created->aulPropTag[0], PT_UNICODE)});
    EXPECT_EQ(stored->hr, S_OK);

    auto secondStore = provider.CreateStore();
    Ref<IMessage> elsewhere(secondStore->CreateMessage(secondStore));
    MAPIBufferPtr<SPropTagArray> fresh;
    MAPINAMEID* onlyText[] = {&text};
    ASSERT_EQ(elsewhere->GetIDsFromNames(1, onlyText, MAPI_CREATE, fresh.Receive()), S_OK);
    // The same name has 0x8001 in the first store and 0x8000 here, so an id has a meaning only
    // together with its store.
    EXPECT_EQ(PROP_ID(fresh->aulPropTag[0]), 0x8000u);
}

}  // namespace
}  // namespace mapisimtest
