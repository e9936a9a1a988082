/*
 * Fills a fake Outlook from a JSON text in two phases. The first parses the whole text into plain
 * specs and loads each message once into a scratch store, so that a bad text is refused before the
 * outlook is touched. The second walks the same specs and adds profiles, then stores, then folders
 * with their messages, since each level needs the index or entry id that the level above returned.
 * Failure is a false return with a reason in the caller's error string, and parsing keeps the
 * first reason found. A Provider must be installed, because the scratch store comes from it.
 */
#include "tests/mapisim/SimOutlookJson.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QString>

#include <optional>
#include <set>
#include <vector>

#include "tests/mapisim/SimJson.h"
#include "tests/mapisim/SimOutlook.h"
#include "tests/mapisim/SimProvider.h"

namespace mapisim {

namespace {

// A fixture is far below these; hostile text meets them.
constexpr size_t kMaxJsonBytes = 64u << 20;
// Store starts its folders at depth 1, so 64 levels pass and a folder on the 65th is refused.
constexpr int kMaxFolderDepth = 64;
// Applies to each array by itself, whereas kMaxMessages applies to the whole text.
constexpr qsizetype kMaxEntries = 10000;
constexpr size_t kMaxMessages = 100000;

// Messages stay as JSON text because each is loaded twice: into the scratch store as a check, then
// into its real folder.
struct FolderSpec {
    std::u16string name;
    std::u16string containerClass;
    std::vector<std::string> messages;
    std::vector<FolderSpec> folders;
};

struct StoreSpec {
    std::u16string name;
    std::vector<FolderSpec> folders;
};

// searchKey holds the decoded bytes, not the hex digits of the text, and may contain zero bytes.
struct ProfileSpec {
    std::string name;
    bool isDefault = false;
    std::string searchKey;
    std::vector<StoreSpec> stores;
};

// One Parser serves the whole text, so the message count runs on across folders, stores and
// profiles. Its methods return false once something is wrong, and callers must stop then, as the
// specs are only partly filled.
struct Parser {
    std::string error;
    size_t messages = 0;

    bool Fail(const std::string& why)
    {
        // The first reason wins, so a later call cannot replace it. The false result lets callers
        // write "return Fail(...)".
        if (error.empty())
            error = why;
        return false;
    }

    // Refusing unknown keys turns a misspelling such as "mesages" into an error instead of a
    // silently empty folder.
    bool OnlyKeys(const QJsonObject& object, const std::set<QString>& keys, const char* what)
    {
        for (auto it = object.begin(); it != object.end(); ++it)
            if (!keys.count(it.key()))
                return Fail(std::string("unknown key \"") + it.key().toStdString() + "\" in " + what);
        return true;
    }

    bool Array(const QJsonObject& object, const char* key, QJsonArray& out)
    {
        // An absent key counts as an empty array: out stays as the caller made it.
        if (!object.contains(key))
            return true;
        if (!object.value(key).isArray())
            return Fail(std::string("\"") + key + "\" is not an array");
        out = object.value(key).toArray();
        if (out.size() > kMaxEntries)
            return Fail(std::string("too many entries in \"") + key + "\"");
        return true;
    }

    bool Text(const QJsonObject& object, const char* key, bool required, QString& out)
    {
        // An absent optional key succeeds and leaves out untouched. A key that is present with
        // empty text satisfies even a required one.
        if (!object.contains(key))
            return !required || Fail(std::string("\"") + key + "\" is missing");
        if (!object.value(key).isString())
            return Fail(std::string("\"") + key + "\" is not text");
        out = object.value(key).toString();
        return true;
    }

    bool Folder(const QJsonValue& value, int depth, FolderSpec& folder)
    {
        // Checked before anything is read, which bounds the recursion here and so also in
        // CheckMessages and Apply, which walk the same tree.
        if (depth > kMaxFolderDepth)
            return Fail("folders nest too deep");
        if (!value.isObject())
            return Fail("a folder is not an object");
        const QJsonObject object = value.toObject();
        QString name, containerClass;
        QJsonArray messages, folders;
        if (!OnlyKeys(object, {"name", "class", "messages", "folders"}, "a folder") || !Text(object, "name", true, name) ||
            !Text(object, "class", false, containerClass) || !Array(object, "messages", messages) ||
            !Array(object, "folders", folders))
            return false;
        folder.name = name.toStdU16String();
        folder.containerClass = containerClass.toStdU16String();
        for (const QJsonValue& message : messages) {
            if (!message.isObject())
                return Fail("a message is not an object");
            // The member needs "this->" because the local array has the same name. Counting comes
            // first, so message 100000 passes and the next one fails.
            if (++this->messages > kMaxMessages)
                return Fail("too many messages");
            folder.messages.push_back(QJsonDocument(message.toObject()).toJson(QJsonDocument::Compact).toStdString());
        }
        for (const QJsonValue& child : folders) {
            // The child is built in place. The reference from back() stays valid during the
            // recursion, which only grows the child's own vectors.
            folder.folders.emplace_back();
            if (!Folder(child, depth + 1, folder.folders.back()))
                return false;
        }
        return true;
    }

    bool Store(const QJsonValue& value, StoreSpec& store)
    {
        if (!value.isObject())
            return Fail("a store is not an object");
        const QJsonObject object = value.toObject();
        QString name;
        QJsonArray folders;
        if (!OnlyKeys(object, {"name", "folders"}, "a store") || !Text(object, "name", true, name) ||
            !Array(object, "folders", folders))
            return false;
        store.name = name.toStdU16String();
        for (const QJsonValue& folder : folders) {
            store.folders.emplace_back();
            if (!Folder(folder, 1, store.folders.back()))
                return false;
        }
        return true;
    }

    bool Profile(const QJsonValue& value, ProfileSpec& profile)
    {
        if (!value.isObject())
            return Fail("a profile is not an object");
        const QJsonObject object = value.toObject();
        QString name, searchKey;
        QJsonArray stores;
        if (!OnlyKeys(object, {"name", "default", "searchKey", "stores"}, "a profile") ||
            !Text(object, "name", true, name) || !Text(object, "searchKey", true, searchKey) ||
            !Array(object, "stores", stores))
            return false;
        if (object.contains("default") && !object.value("default").isBool())
            return Fail("\"default\" is not true or false");
        const QByteArray key = QByteArray::fromHex(searchKey.toLatin1());
        // fromHex skips characters that are not hex digits, so the bytes are turned back into hex
        // and compared, ignoring case. "0g1" decodes to 01 and is refused; so is the odd-length
        // "ABC", which comes back as "0ABC". An empty key passes.
        if (key.toHex().toUpper() != searchKey.toLatin1().toUpper())
            return Fail("\"searchKey\" is not hexadecimal");
        profile.name = name.toStdString();
        profile.isDefault = object.value("default").toBool(false);
        profile.searchKey.assign(key.constData(), static_cast<size_t>(key.size()));
        for (const QJsonValue& store : stores) {
            profile.stores.emplace_back();
            if (!Store(store, profile.stores.back()))
                return false;
        }
        return true;
    }
};

// Every message must load; tried in a scratch store that is dropped afterwards.
bool CheckMessages(const FolderSpec& folder, const std::shared_ptr<Store>& scratch, std::string& error)
{
    for (const std::string& json : folder.messages) {
        IMessage* message = LoadMessage(scratch, json, error);
        if (!message)
            return false;
        // Only whether the message loads matters here, so the reference is given back at once.
        message->Release();
    }
    for (const FolderSpec& child : folder.folders)
        if (!CheckMessages(child, scratch, error))
            return false;
    return true;
}

// Creates the folder first, since its messages and subfolders need its entry id. An empty parent
// stands for the top of the store.
bool Apply(Outlook& outlook, size_t store, const std::string& parent, const FolderSpec& folder, std::string& error)
{
    std::string id;
    // AddStore has already made an Inbox, so a top-level folder of exactly that name fills the
    // existing one instead of adding a second. Deeper down, "Inbox" is an ordinary folder.
    if (parent.empty() && folder.name == u"Inbox")
        id = outlook.InboxEntryId(store);
    else
        id = outlook.AddFolder(store, parent, folder.name, folder.containerClass);
    for (const std::string& json : folder.messages)
        if (outlook.LoadMessageInto(store, id, json, error).empty())
            return false;
    for (const FolderSpec& child : folder.folders)
        if (!Apply(outlook, store, id, child, error))
            return false;
    return true;
}

}  // namespace

bool LoadProfiles(Outlook& outlook, const std::string& json, std::string& error)
{
    error.clear();
    // Tested before parsing, so an oversized text costs no parsing work.
    if (json.size() > kMaxJsonBytes) {
        error = "the text is too long";
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = "not JSON: " + parseError.errorString().toStdString();
        return false;
    }
    if (!document.isObject()) {
        error = "the text is not a JSON object";
        return false;
    }
    const QJsonObject root = document.object();
    Parser parser;
    QString install;
    QJsonArray profiles;
    if (!parser.OnlyKeys(root, {"install", "profiles"}, "the text") || !parser.Text(root, "install", false, install) ||
        !parser.Array(root, "profiles", profiles)) {
        error = parser.error;
        return false;
    }
    // Stays empty when the text has no "install", which leaves the outlook's present setting
    // alone.
    std::optional<Install> chosen;
    if (root.contains("install")) {
        const std::pair<const char*, Install> installs[] = {{"none", Install::None},
                                                            {"empty", Install::EmptyValue},
                                                            {"32-bit", Install::ThirtyTwoBit},
                                                            {"64-bit", Install::SixtyFourBit},
                                                            {"junk", Install::Junk}};
        for (const auto& [name, value] : installs)
            if (install == name)
                chosen = value;
        // Names must match exactly, including case; "64-Bit" or an empty text ends here.
        if (!chosen) {
            error = "unknown \"install\": " + install.toStdString();
            return false;
        }
    }
    std::vector<ProfileSpec> specs;
    for (const QJsonValue& profile : profiles) {
        specs.emplace_back();
        if (!parser.Profile(profile, specs.back())) {
            error = parser.error;
            return false;
        }
    }
    // One scratch store serves all the messages and is released when this function returns.
    const std::shared_ptr<Store> scratch = Provider::Current().CreateStore();
    for (const ProfileSpec& profile : specs)
        for (const StoreSpec& store : profile.stores)
            for (const FolderSpec& folder : store.folders)
                if (!CheckMessages(folder, scratch, error))
                    return false;

    // The first change to the outlook; every refusal above returns before it.
    if (chosen)
        outlook.SetInstall(*chosen);
    for (const ProfileSpec& profile : specs) {
        // The returned index is used rather than the position in the text, as the outlook may
        // already hold other profiles.
        const size_t index = outlook.AddProfile(profile.name, profile.isDefault, profile.searchKey);
        for (const StoreSpec& store : profile.stores) {
            const size_t storeIndex = outlook.AddStore(index, store.name);
            for (const FolderSpec& folder : store.folders)
                if (!Apply(outlook, storeIndex, {}, folder, error))
                    return false;
        }
    }
    return true;
}

}  // namespace mapisim
