// Streaming tokenizer for the content-line format that vCard and iCalendar share: unfolds
// continuation lines, splits each logical line into name, parameters and value, and decodes
// quoted-printable and base64 values. It knows nothing of components (BEGIN/END).
//
// A plain C-style object: allocated with malloc, grown with realloc, reporting through function
// pointers and a user-data pointer, true (-1) on success and 0 on failure. It never throws.
#pragma once

#include <cstddef>
#include <cstdint>

namespace DraveneMIMEEngineCommon {

struct ContentLineParser {
    enum State : int {
        Name = 0,
        ParameterStart = 1,
        ParameterName = 2,
        ParameterValueStart = 3,
        ParameterValue = 4,
        Value = 5,
    };

    enum Encoding : int {
        None = 0,
        QuotedPrintable = 1,
        Base64 = 2,
        EightBit = 3,
    };

    // One parameter as handed to the property callback; the array ends with a pair of nulls.
    struct Parameter {
        const char* name;
        const char* value;  // null for a parameter written without "="
    };

    // While a line is read a parameter is known by its offsets in the text buffer.
    struct ParameterOffsets {
        size_t name;
        size_t value;  // 0: no value
    };

    using PropertyCallback = void (*)(void* userData, const char* name, const Parameter* parameters);
    // Called once with the whole value (when it has at least one byte), then with (null, 0).
    using ValueCallback = void (*)(void* userData, const char* bytes, size_t length);

    // The longest logical line accepted; longer lines fail and are dropped whole.
    static constexpr size_t kDefaultLineLimit = size_t(2) << 30;

    static ContentLineParser* Create();
    static void Free(ContentLineParser* parser);
    static void SetPropertyCallback(ContentLineParser* parser, PropertyCallback callback);
    static void SetValueCallback(ContentLineParser* parser, ValueCallback callback);
    static void SetUserData(ContentLineParser* parser, void* userData);
    // Lowers the line limit (tests use it to show the limit without gigabytes of input).
    static void SetLineLimit(ContentLineParser* parser, size_t limit);
    // vCard 2.1 folds before white space that stays in the value; later versions and iCalendar
    // remove one white-space byte with each line break. Applies from the next line on.
    static void SetFoldKeepsWhiteSpace(ContentLineParser* parser, bool keep);

    // Feeds a block; state carries over between calls. `final` flushes the last line. Returns
    // -1 when the block was consumed, 0 at the first byte whose step failed (the rest of the
    // block is not looked at).
    static int Feed(ContentLineParser* parser, const char* bytes, size_t length, int final);

    // 6-bit value of a base64 character; 255 for every other byte, "=" included.
    static uint8_t DecodeBase64Digit(unsigned char c);

    // Fields, in the order the parser keeps them.
    int lineBreakHeld;
    int continuation;
    char* text;
    size_t capacity;
    size_t length;
    int state;
    int atValueStart;
    ParameterOffsets* parameterOffsets;
    size_t parameterCapacity;
    size_t parameterCount;
    Parameter* parameters;  // the pointer form handed to the property callback
    size_t parameterPointerCapacity;
    int escape;
    // Inside a DQUOTE-quoted parameter value: ";", ":" and "," belong to the value.
    int quoted;
    int encoding;
    int qpEscapePending;
    unsigned char decodeGroup[4];
    int decodeCount;
    int valueBroken;  // the value lost a byte it cannot do without: it is dropped at its end
    size_t lineLimit;
    // Set while a vCard 2.1 is read: a fold's white space is part of the value.
    int foldKeepsWhiteSpace;
    void* userData;
    PropertyCallback propertyCallback;
    ValueCallback valueCallback;

private:
    static int PutChar(ContentLineParser* parser, unsigned char c);
    static int PutValueChar(ContentLineParser* parser, unsigned char c);
    static int DecodeBase64Group(ContentLineParser* parser);
    static int EndPropertyName(ContentLineParser* parser);
    static int EndText(ContentLineParser* parser, State next);
    static void EndValue(ContentLineParser* parser);
    static void ResetLine(ContentLineParser* parser);
    static int AppendChar(ContentLineParser* parser, char c);
    static int AddParameter(ContentLineParser* parser, size_t nameOffset);
};

}  // namespace DraveneMIMEEngineCommon
