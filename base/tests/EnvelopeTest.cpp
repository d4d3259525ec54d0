/*
 * Exercises wrapping a Json payload under a "Data" key and reading it back, against golden texts.
 * The wrapping test compares dumped strings, while the reading tests parse the same golden texts
 * and compare Json values. A null cipher pointer asks for the plain form and a real one for the
 * encrypted form. Unwrap reports trouble through its answer and the log, whereas UnwrapChecked
 * returns an error code beside the content, so several tests run both on one input to pin the
 * difference. Each LogCapture lives in a narrow scope so that its lines belong to one case.
 */
#include <base/Envelope.h>
#include <base/Log.h>
#include <base/TextCipher.h>

#include "GoldenVectors.h"

#include <gtest/gtest.h>

#include <string>

using base::Envelope;
using base::EnvelopeError;
using base::EnvelopeForm;
using base::Json;

namespace {

// The function-local static is built from the golden key on the first call and lives until the
// process ends, so tests may pass its address as the cipher pointer.
const base::TextCipher& GoldenCipher() {
    static const base::TextCipher cipher(base::json::GetText(test::EnvelopeVectors(), "key_text"));
    return cipher;
}

const Json& Envelopes() {
    return base::json::GetArray(test::EnvelopeVectors(), "envelopes");
}

// The vectors store Json documents as text fields, so a field has to be fetched as text and then
// parsed. Comparing the raw field would compare a string with an object.
Json Field(const Json& entry, std::string_view key) {
    return base::json::Parse(base::json::GetText(entry, key));
}

// Builds the envelope without going through Wrap, so that tests can put text in it that is blank,
// undecipherable or no Json.
Json DataEnvelope(std::string_view data) {
    return Json{{"Data", data}};
}

}  // namespace

TEST(Envelope, WrapsEveryGoldenPayloadInBothFormsPlainAndEncrypted) {
    // Without a minimum count, an empty vector list would let the loop pass with nothing compared.
    ASSERT_GE(Envelopes().size(), 4u);
    for (const Json& entry : Envelopes()) {
        const std::string payloadText = base::json::GetText(entry, "payload");
        SCOPED_TRACE(payloadText);
        const Json payload = base::json::Parse(payloadText);
        ASSERT_TRUE(payload.is_object());
        // The ascii choice goes to Wrap alone and Dump is called the same way each time, so any
        // difference between the two encrypted texts has to come from what Wrap put into the
        // envelope.
        const auto wrapped = [&](EnvelopeForm form, const base::TextCipher* cipher,
                                 base::JsonAscii ascii = base::JsonAscii::Keep) {
            return base::json::Dump(Envelope::Wrap(payload, form, cipher, ascii));
        };
        const base::TextCipher* encrypted = &GoldenCipher();

        EXPECT_EQ(wrapped(EnvelopeForm::Web, nullptr), base::json::GetText(entry, "web_plain"));
        EXPECT_EQ(wrapped(EnvelopeForm::Socket, nullptr),
                  base::json::GetText(entry, "socket_plain"));
        // Both forms must give the same text once a cipher is passed; the form matters only for
        // plain envelopes. Matching a fixed text also requires that one payload and key encrypt to
        // the same result each time.
        EXPECT_EQ(wrapped(EnvelopeForm::Web, encrypted), base::json::GetText(entry, "encrypted"));
        EXPECT_EQ(wrapped(EnvelopeForm::Socket, encrypted),
                  base::json::GetText(entry, "encrypted"));
        EXPECT_EQ(wrapped(EnvelopeForm::Web, encrypted, base::JsonAscii::Escape),
                  base::json::GetText(entry, "encrypted_ascii"));
        // The plain socket form nests the object; the plain web form carries its text.
        EXPECT_TRUE(Envelope::Wrap(payload, EnvelopeForm::Socket, nullptr)["Data"].is_object());
        EXPECT_TRUE(Envelope::Wrap(payload, EnvelopeForm::Web, nullptr)["Data"].is_string());
    }
}

TEST(Envelope, UnwrapsGoldenEncryptedEnvelopesToTheirPayload) {
    for (const Json& entry : Envelopes()) {
        SCOPED_TRACE(base::json::GetText(entry, "payload"));
        const Json payload = Field(entry, "payload");
        // The two cipher texts differ, but an escaped character and its raw UTF-8 spelling are the
        // same Json string, so both must read back as one payload.
        for (const char* key : {"encrypted", "encrypted_ascii"}) {
            SCOPED_TRACE(key);
            const Json envelope = Field(entry, key);
            base::LogCapture capture;
            EXPECT_EQ(Envelope::Unwrap(envelope, EnvelopeForm::Web, &GoldenCipher()), payload);
            EXPECT_EQ(Envelope::Unwrap(envelope, EnvelopeForm::Socket, &GoldenCipher()), payload);
            EXPECT_TRUE(capture.Lines().empty());
            const auto checked = Envelope::UnwrapChecked(envelope, &GoldenCipher());
            EXPECT_TRUE(checked.Ok());
            EXPECT_EQ(checked.content, payload);
        }
    }
}

TEST(Envelope, AccentedTextSurvivesTheRoundTrip) {
    // The speech balloon is U+1F4AC, above U+FFFF, so escaped Json has to write it as the
    // surrogate pair D83D DCAC and the reader has to join the pair again.
    const Json payload = {{"PlayerName", "Zoë Ångström"}, {"Message", "¿Qué tal? 💬 naïve"}};
    for (const EnvelopeForm form : {EnvelopeForm::Web, EnvelopeForm::Socket}) {
        for (const base::JsonAscii ascii : {base::JsonAscii::Keep, base::JsonAscii::Escape}) {
            // Dumping and parsing in between sends the envelope through real text, so an escaping
            // or encoding mistake cannot hide in the in-memory object.
            const Json wire = base::json::Parse(
                base::json::Dump(Envelope::Wrap(payload, form, &GoldenCipher(), ascii)));
            const Json read = Envelope::Unwrap(wire, form, &GoldenCipher());
            EXPECT_EQ(base::json::GetText(read, "PlayerName"), "Zoë Ångström");
            EXPECT_EQ(read, payload);
        }
    }
}

TEST(Envelope, PlainReadHandsDataOnUnchanged) {
    for (const Json& entry : Envelopes()) {
        for (const char* key : {"web_plain", "socket_plain"}) {
            SCOPED_TRACE(key);
            const Json envelope = Field(entry, key);
            // Without a cipher Unwrap does not parse: "web_plain" gives back a string and
            // "socket_plain" an object, whichever form is asked for. UnwrapChecked differs, as it
            // parses text.
            EXPECT_EQ(Envelope::Unwrap(envelope, EnvelopeForm::Web, nullptr), envelope["Data"]);
            EXPECT_EQ(Envelope::Unwrap(envelope, EnvelopeForm::Socket, nullptr), envelope["Data"]);
        }
    }
}

TEST(Envelope, MissingDataIsLoggedOnceAndTheObjectComesBack) {
    const Json reply = {{"StatusCode", 200}, {"Password", "hunter2"}};
    {
        base::LogCapture capture;
        EXPECT_EQ(Envelope::Unwrap(reply, EnvelopeForm::Web, &GoldenCipher()), reply);
        ASSERT_EQ(capture.Lines().size(), 1u);
        const std::string& line = capture.Lines()[0].text;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(line.rfind("Data Not Found {\"StatusCode\":200", 0), 0u) << line;
        EXPECT_EQ(line.find("hunter2"), std::string::npos) << "secrets are redacted";
    }
    {
        base::LogCapture capture;
        // Here the log line is the bare message with no body after it, and the object still comes
        // back whole.
        EXPECT_EQ(Envelope::Unwrap(reply, EnvelopeForm::Socket, nullptr), reply);
        ASSERT_EQ(capture.Lines().size(), 1u);
        EXPECT_EQ(capture.Lines()[0].text, "Data Not Found");
    }
    {
        base::LogCapture capture;
        EXPECT_TRUE(Envelope::Unwrap(nullptr, EnvelopeForm::Web, &GoldenCipher()).is_null());
        EXPECT_EQ(capture.Lines().size(), 1u) << "a body that was no JSON has no Data either";
    }
}

TEST(Envelope, DataThatDoesNotDecryptReadsAsNull) {
    for (const Json& bad : base::json::GetArray(test::EnvelopeVectors(), "undecipherable")) {
        const std::string data = base::json::GetText(bad, "data");
        SCOPED_TRACE(base::json::GetText(bad, "name"));
        base::LogCapture capture;
        EXPECT_TRUE(
            Envelope::Unwrap(DataEnvelope(data), EnvelopeForm::Web, &GoldenCipher()).is_null());
        // Has to be an ASSERT, because the second line is indexed next. The count is also taken
        // before UnwrapChecked runs, so it covers Unwrap alone.
        ASSERT_EQ(capture.Lines().size(), 2u) << "why it failed, then the cipher text";
        EXPECT_EQ(capture.Lines()[1].text, data);
        EXPECT_EQ(Envelope::UnwrapChecked(DataEnvelope(data), &GoldenCipher()).error,
                  EnvelopeError::NotDecipherable);
    }
}

// Unwrap answers null for each row, and only UnwrapChecked tells the reasons apart: a Data that is
// not a string, text that does not decrypt, and text that decrypts but does not parse.
TEST(Envelope, EncryptedReadsOfOddDataAnswerNull) {
    const Json& vectors = test::EnvelopeVectors();
    struct Case {
        const char* why;
        Json envelope;
        bool logsError;
        EnvelopeError checked;
    };
    const Case cases[] = {
        {"Data is a number", Json{{"Data", 42}}, false, EnvelopeError::NotText},
        {"Data is an object", Json{{"Data", {{"a", 1}}}}, false, EnvelopeError::NotText},
        {"Data is blank", DataEnvelope("  "), false, EnvelopeError::NotDecipherable},
        {"Data decrypts to the empty text",
         DataEnvelope(base::json::GetText(vectors, "empty_text")), false, EnvelopeError::NotJson},
        {"Data decrypts to text that is no JSON",
         DataEnvelope(base::json::GetText(vectors, "not_json")), false, EnvelopeError::NotJson},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        base::LogCapture capture;
        EXPECT_TRUE(Envelope::Unwrap(c.envelope, EnvelopeForm::Socket, &GoldenCipher()).is_null());
        // Read before UnwrapChecked is called, so the result reflects only what Unwrap logged.
        EXPECT_EQ(capture.Contains("", base::LogLevel::Error), c.logsError);
        const auto checked = Envelope::UnwrapChecked(c.envelope, &GoldenCipher());
        EXPECT_EQ(checked.error, c.checked);
        EXPECT_TRUE(checked.content.is_null());
    }
}

TEST(Envelope, CheckedPlainReadParsesTextAndKeepsObjects) {
    const Json payload = {{"UserId", "1234"}, {"Name", "Léa"}};
    struct Case {
        const char* why;
        Json envelope;
        EnvelopeError error;
        Json content;
    };
    // Text and nested objects must end as the same content, and each failing row must leave it
    // null. The "no Data" row spells its key "data", which shows that the lookup is
    // case-sensitive; the array row contains the word "Data" but is still no object.
    const Case cases[] = {
        {"web body", Envelope::Wrap(payload, EnvelopeForm::Web, nullptr), EnvelopeError::None,
         payload},
        {"socket payload as sent", Envelope::Wrap(payload, EnvelopeForm::Socket, nullptr),
         EnvelopeError::None, payload},
        {"socket payload flattened to text", DataEnvelope(base::json::Dump(payload)),
         EnvelopeError::None, payload},
        {"text that is no JSON", DataEnvelope("{oops"), EnvelopeError::NotJson, nullptr},
        {"no Data", Json{{"data", "{}"}}, EnvelopeError::NoData, nullptr},
        {"not an object", Json::array({"Data"}), EnvelopeError::NotAnObject, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        base::LogCapture capture;
        const auto checked = Envelope::UnwrapChecked(c.envelope, nullptr);
        EXPECT_EQ(checked.error, c.error) << base::EnvelopeErrorText(checked.error);
        EXPECT_EQ(checked.content, c.content);
        // The checked read stays silent even for the failing rows; the error code is its only
        // report.
        EXPECT_TRUE(capture.Lines().empty());
    }
}
