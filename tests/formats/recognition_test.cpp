// Recognition of PGP content in incoming mail: the text rules, and the
// configuration store's recognition over the engine stand-in, whose decoding
// job tells encrypted data from the rest.
#include "formats/pgp_recognition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/encode_job.h"
#include "engine/key_rings.h"
#include "plugin/pgp_data.h"
#include "tests/support/stand_in_engine.h"

namespace {

using namespace orv;

const std::string kMessage = "-----BEGIN PGP MESSAGE-----\r\n\r\nhQEMA\r\n=abcd\r\n-----END PGP MESSAGE-----";
const std::string kSigned =
    "-----BEGIN PGP SIGNED MESSAGE-----\r\nHash: SHA256\r\n\r\n- -dash line\r\ntext\r\n"
    "-----BEGIN PGP SIGNATURE-----\r\n\r\niQE\r\n-----END PGP SIGNATURE-----";
const std::string kKey = "-----BEGIN PGP PUBLIC KEY BLOCK-----\r\n\r\nmQEN\r\n-----END PGP PUBLIC KEY BLOCK-----";

TEST(FindArmor, KindsStartsAndEnds) {
    struct Row {
        std::string text;
        int kind;
        std::size_t start, end;
    };
    const std::vector<Row> rows = {
        {"intro\r\n" + kMessage + "\r\nafter", mkMessage, 7, 7 + kMessage.size()},
        {kSigned, mkClearSigned, 0, kSigned.size()},
        {"x\n" + kKey, mkPublicKey, 2, 2 + kKey.size()},
        // Only a begin line at a line start counts; a later one is found.
        {"see -----BEGIN PGP MESSAGE----- here\r\n" + kMessage, mkMessage, 38, 38 + kMessage.size()},
        {"see -----BEGIN PGP MESSAGE-----\r\n-----END PGP MESSAGE-----", mkNone, 0, 0},
        // The first line-start block decides: a private key block is none of the kinds.
        {"-----BEGIN PGP PRIVATE KEY BLOCK-----\r\nx\r\n-----END PGP PRIVATE KEY BLOCK-----\r\n" + kMessage, mkNone, 0,
         0},
        {"-----BEGIN PGP MESSAGE-----\r\nno end", mkNone, 0, 0},
        {"-----BEGIN PGP MESSAGE-----\r\nx -----END PGP MESSAGE-----", mkNone, 0, 0},
        {"", mkNone, 0, 0},
    };
    for (const Row& r : rows) {
        std::size_t start = 99, end = 99;
        EXPECT_EQ(FindArmor(r.text, start, end), r.kind) << r.text;
        if (r.kind == mkNone) continue;
        EXPECT_EQ(start, r.start) << r.text;
        EXPECT_EQ(end, r.end) << r.text;
    }
}

// A mailing list's wrapper: the PGP/MIME part (also one level further down)
// is the block, the rest of the message around it; a footer part is
// content outside it, a multipart's preamble and an empty part are not.
TEST(SplitPGPMessage, APGPMimePartOfAWrapperIsTheBlock) {
    const std::string entity = "Content-Type: multipart/signed; micalg=pgp-sha256;\r\n"
                               " protocol=\"application/pgp-signature\"; boundary=\"s\"\r\n\r\n--s\r\n"
                               "Content-Type: text/plain\r\n\r\nsigned\r\n--s\r\n"
                               "Content-Type: application/pgp-signature\r\n\r\nsig\r\n--s--";
    const std::string top = "Subject: [list] x\r\nContent-Type: multipart/mixed; boundary=\"w\"\r\n\r\npreamble\r\n";
    struct Row {
        std::string before, after;
        bool outside;
    } rows[] = {
        {top + "--w\r\n", "\r\n--w\r\nContent-Type: text/plain\r\n\r\nfooter\r\n--w--\r\n", true},
        {top + "--w\r\n", "\r\n--w\r\nContent-Type: text/plain\r\n\r\n\r\n--w--\r\n", false},
        {top + "--w\r\nContent-Type: text/plain\r\n\r\nheader text\r\n--w\r\n", "\r\n--w--\r\n", true},
        {"Content-Type: multipart/alternative; boundary=a\r\n\r\n--a\r\n"
         "Content-Type: multipart/mixed; boundary=w\r\n\r\n--w\r\n",
         "\r\n--w--\r\n\r\n--a--\r\n", false},
    };
    for (const Row& r : rows) {
        TPGPSplit s = SplitPGPMessage(r.before + entity + r.after, nullptr);
        EXPECT_EQ(s.Kind, mkPGPMime) << r.before;
        EXPECT_TRUE(s.Embedded);
        EXPECT_EQ(s.Block, entity);
        EXPECT_EQ(s.Head, r.before);
        EXPECT_EQ(s.Trailing, r.after);
        EXPECT_EQ(s.OutsideContent, r.outside) << r.before << r.after;
    }
    // A wrapper without such a part is not PGP/MIME.
    const TPGPSplit plain = SplitPGPMessage(top + "--w\r\nContent-Type: text/plain\r\n\r\nhi\r\n--w--\r\n", nullptr);
    EXPECT_EQ(plain.Kind, mkNone);
    EXPECT_FALSE(plain.Embedded);
    EXPECT_TRUE(IsPGPMimeEntity(entity));
    EXPECT_FALSE(IsPGPMimeEntity("Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"\r\n\r\n"));
}

TEST(SplitPGPMessage, PGPMimeByTheProtocolOfTheHeader) {
    int analysed = 0;
    const TAnalyzeText analyze = [&](const std::string&) { return ++analysed, 4; };
    const std::string text = "From: a\nContent-Type: multipart/encrypted;\n\tprotocol=\"application/PGP-encrypted\";\n"
                             " boundary=x\n\n--x\nbody\n";
    TPGPSplit s = SplitPGPMessage(text, analyze);
    EXPECT_EQ(s.Kind, mkPGPMime);
    EXPECT_EQ(s.Head, "From: a\r\nContent-Type: multipart/encrypted;\r\n\tprotocol=\"application/PGP-encrypted\";\r\n"
                      " boundary=x");
    EXPECT_EQ(s.Block, "From: a\r\nContent-Type: multipart/encrypted;\r\n\tprotocol=\"application/PGP-encrypted\";\r\n"
                       " boundary=x\r\n\r\n--x\r\nbody\r\n");
    EXPECT_EQ(s.Trailing, "");
    EXPECT_EQ(analysed, 0);

    s = SplitPGPMessage("Content-Type: multipart/mixed; protocol=\"application/pgp-other\"\r\n\r\nx", analyze);
    EXPECT_EQ(s.Kind, mkNone);
}

TEST(SplitPGPMessage, InlineBlocksWithHeadAndTrailingText) {
    const TAnalyzeText notPGP = [](const std::string&) { return 4; };
    TPGPSplit s = SplitPGPMessage("Subject: s\r\n\r\nHello\r\n" + kMessage + "\r\nBye\r\n", notPGP);
    EXPECT_EQ(s.Kind, mkMessage);
    EXPECT_EQ(s.Head, "Subject: s\r\n\r\nHello\r\n");
    EXPECT_EQ(s.Block, kMessage);
    EXPECT_EQ(s.Trailing, "\r\nBye\r\n");

    s = SplitPGPMessage("Subject: s\r\n\r\nnothing here", notPGP);
    EXPECT_EQ(s.Kind, mkNone);
    EXPECT_EQ(s.Block, "");
    EXPECT_EQ(s.Head, "Subject: s\r\n\r\n");
}

TEST(SplitPGPMessage, QuotedPrintableBodyIsDecodedUnlessEncrypted) {
    const std::string qp = "Content-Type: text/plain; charset=iso-8859-1\r\n"
                           "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
                           "-----BEGIN PGP SIGNED MESSAGE-----\r\nHash: SHA1\r\n\r\nGr=FC=DFe\r\n"
                           "-----BEGIN PGP SIGNATURE-----\r\n\r\n=3D=3Dab\r\n-----END PGP SIGNATURE-----\r\n";
    TPGPSplit s = SplitPGPMessage(qp, [](const std::string&) { return 1; });
    EXPECT_EQ(s.Kind, mkClearSigned);
    EXPECT_NE(s.Block.find("Gr\xFC\xDF" "e"), std::string::npos) << s.Block;
    EXPECT_NE(s.Block.find("\r\n==ab\r\n"), std::string::npos);

    s = SplitPGPMessage(qp, [](const std::string&) { return 0; });
    EXPECT_NE(s.Block.find("Gr=FC=DFe"), std::string::npos) << "encrypted data is left as it is";
}

TEST(StripClearSigned, FrameAndDashEscapesGo) {
    EXPECT_EQ(StripClearSigned(kSigned), "-dash line\r\ntext");
    EXPECT_EQ(StripClearSigned("-----BEGIN PGP SIGNED MESSAGE-----\r\n\r\n- a\r\n- - b\r\nc- d"
                               "\r\n-----BEGIN PGP SIGNATURE-----\r\nsig"),
              "a\r\n- b\r\nc- d");
    EXPECT_EQ(StripClearSigned("plain text\r\n"), "plain text\r\n");
    EXPECT_EQ(StripClearSigned("-----BEGIN PGP SIGNED MESSAGE-----"), "-----BEGIN PGP SIGNED MESSAGE-----");
}

TEST(Recognition, HostileInputStaysInBounds) {
    std::string many;
    for (int i = 0; i < 50000; ++i) many += "x-----BEGIN PGP MESSAGE-----";
    std::size_t s = 0, e = 0;
    EXPECT_EQ(FindArmor(many, s, e), mkNone);
    std::string nul(100000, '\0');
    nul += "\n-----BEGIN PGP MESSAGE-----\n\n-----END PGP MESSAGE-----";
    const TPGPSplit split = SplitPGPMessage(nul, nullptr);
    EXPECT_EQ(split.Kind, mkMessage);
    EXPECT_EQ(split.Head.size(), 100002u);
    EXPECT_EQ(StripClearSigned(std::string(kSigned.substr(0, 40))), kSigned.substr(0, 40));
}

// ---- The configuration store over the engine -------------------------------

class StoreRecognition : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        engine_ = new test::StandInEngine(test::SourcePath(ORV_KEY_DATA));
        loader::EngineObjectHooks hooks;
        hooks.createKeyRings = CreateKeyRings;
        hooks.freeKeyRings = FreeKeyRings;
        loaded_ = engine_->Load(hooks) && KeyRings();
        if (loaded_) KeyRings()->SetRingFiles(engine_->PublicRing(), engine_->SecretRing());
    }
    static void TearDownTestSuite() {
        delete engine_;
        engine_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(loaded_) << "the engine stand-in did not load";
        data_ = std::make_unique<TPGPData>(links_);
    }
    // An armoured message to bob whose last data line ends in padding, so
    // that quoted-printable decoding would join it to the checksum line.
    std::string PaddedMessage() {
        TPGPEncode& job = *data_->PGPEncode;
        for (int n = 1; n < 40; ++n) {
            job.Recipients = "0xD91F7A27B2A16278";
            job.Armor = true;
            job.TextMode = false;
            if (job.EncryptBuffer(std::string(n, 'p'), false) != 0) return {};
            if (job.OutputText.find("=\r\n=") != std::string::npos) return job.OutputText;
        }
        return {};
    }

    static test::StandInEngine* engine_;
    static bool loaded_;
    TSessionContext links_;
    std::unique_ptr<TPGPData> data_;
};

test::StandInEngine* StoreRecognition::engine_ = nullptr;
bool StoreRecognition::loaded_ = false;

const std::string kQPHeader =
    "From: alice@example.org\r\nContent-Type: text/plain; charset=iso-8859-1\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n\r\n";

TEST_F(StoreRecognition, EncryptedDataInAQuotedPrintableBodyStaysAsItIs) {
    const std::string armoured = PaddedMessage();
    ASSERT_FALSE(armoured.empty()) << "no armoured message with a padded last line";
    const std::string mail = kQPHeader + "Hi Bob,\r\n" + armoured + "\r\nbye\r\n";

    const TPGPSplit split = data_->SplitPGPMessage(mail);
    EXPECT_EQ(split.Kind, mkMessage);
    const std::size_t blockEnd = armoured.find("-----END PGP MESSAGE-----") + 25;
    EXPECT_EQ(split.Block, armoured.substr(0, blockEnd));
    EXPECT_EQ(split.Head, kQPHeader + "Hi Bob,\r\n");
    EXPECT_EQ(split.Trailing, armoured.substr(blockEnd) + "\r\nbye\r\n");
    // Decoded as quoted-printable, the same block would have lost a line end.
    const TPGPSplit decoded = SplitPGPMessage(mail, [](const std::string&) { return 1; });
    EXPECT_NE(decoded.Block, split.Block);

    std::size_t start = 0, end = 0;
    EXPECT_EQ(TPGPData::FindArmor(mail, start, end), mkMessage);
    EXPECT_EQ(mail.substr(start, end - start), split.Block);
}

TEST_F(StoreRecognition, SignedTextInAQuotedPrintableBodyIsDecoded) {
    const std::string mail = kQPHeader +
                             "-----BEGIN PGP SIGNED MESSAGE-----\r\nHash: SHA256\r\n\r\nGr=FC=DFe,\r\n"
                             "- -- an escaped line\r\n-----BEGIN PGP SIGNATURE-----\r\n\r\niQE=3D\r\n"
                             "-----END PGP SIGNATURE-----\r\n";
    const TPGPSplit split = data_->SplitPGPMessage(mail);
    ASSERT_EQ(split.Kind, mkClearSigned);
    EXPECT_NE(split.Block.find("Gr\xFC\xDF" "e,"), std::string::npos) << split.Block;
    EXPECT_NE(split.Block.find("iQE=\r\n"), std::string::npos);
    EXPECT_EQ(TPGPData::StripClearSigned(split.Block), "Gr\xFC\xDF" "e,\r\n-- an escaped line");

    // A PGP/MIME message is recognised by its header alone.
    const std::string pgpMime =
        "Content-Type: multipart/encrypted;\n\tprotocol=\"application/pgp-encrypted\"; boundary=\"b\"\n\n--b\n";
    const TPGPSplit mime = data_->SplitPGPMessage(pgpMime);
    EXPECT_EQ(mime.Kind, mkPGPMime);
    EXPECT_EQ(mime.Block, "Content-Type: multipart/encrypted;\r\n\tprotocol=\"application/pgp-encrypted\"; "
                          "boundary=\"b\"\r\n\r\n--b\r\n");
}

}  // namespace
