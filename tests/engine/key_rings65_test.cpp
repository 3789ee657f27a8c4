// Key rings over the release 6.5 flavour of the engine stand-in's core, with
// the fake companions of that release: a key-ring pair instead of a key
// database, 34-byte key IDs, the older key-ID text forms, and every property,
// filter and iterator call through the release adapters. The rings are gpg's
// export of alice (RSA, secret), bob (RSA) and carol (DSA with ElGamal);
// exported keys are read back by gpg.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/key_rings.h"
#include "engine/loader.h"
#include "engine/sdk_table.h"
#include "tests/support/files.h"
#include "tests/support/gpg_shell.h"

#ifndef ORV_KEY_DATA
#error ORV_KEY_DATA names the test ring directory
#endif

namespace {

using namespace orv;
using sdk::Sdk;

const char* const kAlice = "0xE8750B357ACE6A48";
const char* const kBob = "0xD91F7A27B2A16278";
const char* const kCarol = "0x6533671D0C89AF89";

std::string ExeDir() {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string dir(exe);
    dir.resize(dir.find_last_of('\\') + 1);
    return dir;
}

std::string DataDir() {
    std::string p = "Z:" ORV_KEY_DATA "/";
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

using orv::test::KeyShell;
using orv::test::ReadAll;

std::string SortedIDs(const TKeyPropsList& list) {
    std::vector<std::string> v;
    for (int i = 0; i < list.Count(); ++i) v.push_back(list.Strings(i));
    std::sort(v.begin(), v.end());
    std::string ids;
    for (const auto& id : v) ids += (ids.empty() ? "" : " ") + id;
    return ids;
}

class KeyRings65Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string unique = std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount());
        unixDir_ = "/tmp/orv_keys65_" + unique + "/";
        dir_ = "Z:\\tmp\\orv_keys65_" + unique + "\\";
        CreateDirectoryA(dir_.c_str(), nullptr);
        const std::string bin = ExeDir();
        CopyFileA((bin + "sdk65\\PGPSDK.dll").c_str(), (dir_ + "PGPSDK.dll").c_str(), FALSE);
        for (const char* f : {"PGPsdkNL.dll", "PGPsdkUI.dll", "PGPclientLib.dll", "PGPsc.dll"})
            CopyFileA((bin + "fakesdk\\r65\\" + f).c_str(), (dir_ + f).c_str(), FALSE);
        SetDllDirectoryA(dir_.c_str());
        loader::EngineObjectHooks hooks;
        hooks.createKeyRings = CreateKeyRings;
        hooks.freeKeyRings = FreeKeyRings;
        loader::SetEngineObjectHooks(hooks);
        loaded_ = loader::Load(loader::Scope::Full);
    }
    static void TearDownTestSuite() {
        if (loaded_) loader::Unload();
        loader::SetEngineObjectHooks({});
        SetDllDirectoryA(nullptr);
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((dir_ + "*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((dir_ + fd.cFileName).c_str());
            } while (FindNextFileA(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryA(dir_.c_str());
    }
    void SetUp() override {
        ASSERT_TRUE(loaded_) << "the release 6.5 engine did not load";
        ASSERT_FALSE(loader::IsSDK7());
        ASSERT_NE(KeyRings(), nullptr);
        CopyFileA((DataDir() + "pubring.pkr").c_str(), (dir_ + "pubring.pkr").c_str(), FALSE);
        CopyFileA((DataDir() + "secring.skr").c_str(), (dir_ + "secring.skr").c_str(), FALSE);
        ASSERT_TRUE(KeyRings()->SetRingFiles(dir_ + "pubring.pkr", dir_ + "secring.skr"));
        ASSERT_EQ(KeyRings()->OpenKeyRings(ctx_, set_), 0);
    }
    void TearDown() override {
        if (ctx_) KeyRings()->CloseKeyRings();
        EXPECT_EQ(KeyRings()->OpenCount, 0) << "a test left the rings open";
    }

    std::string Resolve(const std::string& text) {
        PGPKeySetRef out = reinterpret_cast<PGPKeySetRef>(1);
        const PGPError err = ResolveKeys(ctx_, set_, text, out);
        if (err != 0) {
            EXPECT_EQ(out, nullptr) << text;
            return std::to_string(err);
        }
        TKeyPropsList* list = nullptr;
        const int n = ListKeys(ctx_, out, 0, 0, kPGPKeyOrdering_KeyID, list);
        Sdk().PGPFreeKeySet(out);
        std::unique_ptr<TKeyPropsList> owned(list);
        return n < 0 ? "list " + std::to_string(n) : SortedIDs(*list);
    }
    std::unique_ptr<TKeyPropsList> List(std::uint32_t flags, std::uint32_t mask) {
        TKeyPropsList* list = nullptr;
        const int n = ListKeys(ctx_, set_, flags, mask, kPGPKeyOrdering_UserID, list);
        EXPECT_GE(n, 0) << "flags " << flags;
        return std::unique_ptr<TKeyPropsList>(list);
    }

    // gpg's primary fingerprints (upper-case hex, sorted) of a key file in the
    // test directory.
    static std::vector<std::string> GpgFingerprints(const std::string& name) {
        std::vector<std::string> fingerprints;
        for (const std::string& key : KeyShell("orv_keys65").Keys(unixDir_ + name)) fingerprints.push_back(key.substr(4));
        std::sort(fingerprints.begin(), fingerprints.end());
        return fingerprints;
    }

    static inline std::string dir_, unixDir_;
    static inline bool loaded_ = false;
    PGPContextRef ctx_ = nullptr;
    PGPKeySetRef set_ = nullptr;
};

TEST_F(KeyRings65Test, KeyIDsAreThirtyFourBytesAndTheRingPairIsShared) {
    EXPECT_EQ(loader::KeyIDSize(), 34u);
    EXPECT_EQ(KeyRings()->KeyDB, nullptr) << "release 6.5 has no key database";
    EXPECT_EQ(KeyRings()->RootSet, set_);
    PGPContextRef ctx2 = nullptr;
    PGPKeySetRef set2 = nullptr;
    ASSERT_EQ(KeyRings()->OpenKeyRings(ctx2, set2), 0);
    EXPECT_EQ(set2, set_);
    KeyRings()->CloseKeyRings();
    EXPECT_EQ(KeyRings()->OpenCount, 1);
    PGPUInt32 n = 0;
    ASSERT_EQ(Sdk().PGPCountKeys(set_, &n), 0);
    EXPECT_EQ(n, 3u);
}

TEST_F(KeyRings65Test, RecipientTextsResolveThroughTheOlderFilters) {
    const struct {
        const char* text;
        std::string expected;
    } rows[] = {
        {"0xB2A16278", kBob},
        {"0Xd91f7a27b2a16278", kBob},
        {"carol", kCarol},
        {"alice@example.org, \"bob <bob@example.org>\"", std::string(kBob) + " " + kAlice},
        {"example.org", std::string(kCarol) + " " + kBob + " " + kAlice},
        {"0x6278", "-11984"},
        {"0x0123456789ABCDEF", "-11984"},
        {"bob@example.org, dave@example.org", "-11984"},
        {"", "-11984"},
    };
    for (const auto& row : rows) EXPECT_EQ(Resolve(row.text), row.expected) << "text: " << row.text;
}

TEST_F(KeyRings65Test, CountAndFindByIDGiveTheFullKeyIDText) {
    std::string first;
    EXPECT_EQ(CountKeys("carol", &first), 1);
    EXPECT_EQ(first, kCarol);
    EXPECT_EQ(CountKeys("nobody", &first), 0);
    EXPECT_EQ(first, "");
    PGPKeyDBObjRef key = nullptr;
    ASSERT_EQ(FindKeyByID(set_, "0x7ace6a48", key), 0);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(KeyIDText(key), kAlice);
    EXPECT_EQ(KeyIDText(key, false), "0x7ACE6A48");
    ASSERT_EQ(FindKeyByID(set_, kBob, key), 0);
    EXPECT_EQ(KeyIDText(key), kBob);
    EXPECT_NE(FindKeyByID(set_, "0x0123456789ABCDEF", key), 0);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(KeyRings()->OpenCount, 1);
}

TEST_F(KeyRings65Test, RecordsComeThroughTheTranslatedProperties) {
    const std::uint32_t mask = kPropShortKeyID | kPropUserName | kPropFingerprint | kPropSizeText | kPropAlgorithm |
                               kPropCreatedTime | kPropExpiresTime | kPropIsSecret | kPropIsDisabled |
                               kPropCanEncrypt | kPropCanDecrypt | kPropCanSign | kPropHasSubkeyText | kPropUserIDs;
    auto list = List(0, mask);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 3);
    // Ordered by user ID.
    EXPECT_EQ(list->Strings(0), kAlice);
    EXPECT_EQ(list->Strings(1), kBob);
    EXPECT_EQ(list->Strings(2), kCarol);

    const TKeyProps& alice = list->Objects(0);
    EXPECT_EQ(alice.ShortKeyID, "0x7ACE6A48");
    EXPECT_EQ(alice.UserName, "alice <alice@example.org>");
    EXPECT_EQ(alice.Fingerprint, "2D88 AE36 B074 F922 AE8D 815A E875 0B35 7ACE 6A48");
    EXPECT_EQ(alice.SizeText, "2048 bits");
    EXPECT_EQ(alice.Algorithm, 1);
    EXPECT_EQ(alice.CreatedTime, 1796691917u);
    EXPECT_EQ(alice.ExpiresTime, 0u);
    EXPECT_TRUE(alice.IsSecret);
    EXPECT_FALSE(alice.IsDisabled);
    EXPECT_TRUE(alice.CanDecrypt);
    EXPECT_TRUE(alice.CanSign);
    ASSERT_NE(alice.UserIDs, nullptr);
    EXPECT_EQ(*alice.UserIDs, (std::vector<std::string>{"alice <alice@example.org>"}));

    const TKeyProps& bob = list->Objects(1);
    EXPECT_FALSE(bob.IsSecret);
    EXPECT_FALSE(bob.CanDecrypt);
    EXPECT_TRUE(bob.CanEncrypt);

    const TKeyProps& carol = list->Objects(2);
    EXPECT_EQ(carol.SizeText, "2048/2048 bits") << "the ElGamal subkey through the subkey iterator";
    EXPECT_EQ(carol.Algorithm, 18);
    EXPECT_TRUE(carol.HasSubkeyText);
    EXPECT_EQ(carol.Fingerprint, "0F32 31C7 0E89 20E6 5CBB 7C50 6533 671D 0C89 AF89");
}

TEST_F(KeyRings65Test, CapabilityAndAlgorithmFlagsUseTheOlderFilters) {
    auto ids = [&](std::uint32_t flags) {
        auto list = List(flags, 0);
        return list ? SortedIDs(*list) : std::string("no list");
    };
    const std::string all = std::string(kCarol) + " " + kBob + " " + kAlice;
    EXPECT_EQ(ids(kCapCanDecrypt), kAlice);
    EXPECT_EQ(ids(kCapCanSign), kAlice);
    EXPECT_EQ(ids(kCapCanEncrypt), all);
    EXPECT_EQ(ids(kCapEnabled), all);
    EXPECT_EQ(ids(kCapDisabled), "");
    EXPECT_EQ(ids(kCapAlgDSA), kCarol);
    EXPECT_EQ(ids(kCapAlgRSA), std::string(kBob) + " " + kAlice);
    // Without the version property release 6.5 goes by the algorithm.
    EXPECT_EQ(ids(kCapVersion4), kCarol);
    EXPECT_EQ(ids(kCapVersion3), std::string(kBob) + " " + kAlice);
    EXPECT_EQ(ids(kCapCanDecrypt | kCapAlgDSA), "");
    EXPECT_EQ(ids(kCapCanEncrypt | kCapAlgRSA), std::string(kBob) + " " + kAlice);
}

TEST_F(KeyRings65Test, FindKeysListsMatchesWithTheMask) {
    TKeyPropsList* list = nullptr;
    EXPECT_EQ(FindKeys("bob, carol", kCapCanEncrypt, kPropUserName, list), 2);
    std::unique_ptr<TKeyPropsList> owned(list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Objects(list->IndexOf(kCarol)).UserName, "carol <carol@example.org>");
    TKeyPropsList* none = nullptr;
    EXPECT_EQ(FindKeys("carol, dave", 0, 0, none), -11984);
    EXPECT_EQ(none, nullptr);
}

TEST_F(KeyRings65Test, ExportedKeysAreReadByGpgWithTheirFingerprints) {
    PGPKeySetRef keys = nullptr;
    ASSERT_EQ(ResolveKeys(ctx_, set_, "alice, carol", keys), 0);
    TKeyPropsList listed(0, kPropFingerprint);
    const std::string file = dir_ + "export.asc";
    ASSERT_EQ(ExportKeys(ctx_, keys, false, file, nullptr, &listed), 0);
    std::string text;
    EXPECT_EQ(ExportKeys(ctx_, keys, false, "", &text, nullptr), 0);
    Sdk().PGPFreeKeySet(keys);
    EXPECT_EQ(ReadAll(file), text) << "file and buffer get the same armour";
    EXPECT_EQ(text.rfind("-----BEGIN PGP PUBLIC KEY BLOCK-----", 0), 0u) << text.substr(0, 60);
    EXPECT_EQ(text.find("PRIVATE KEY"), std::string::npos);
    ASSERT_EQ(listed.Count(), 2);
    std::vector<std::string> listedFingerprints;
    for (int i = 0; i < listed.Count(); ++i) {
        std::string fp = listed.Objects(i).Fingerprint;
        fp.erase(std::remove(fp.begin(), fp.end(), ' '), fp.end());
        listedFingerprints.push_back(fp);
    }
    std::sort(listedFingerprints.begin(), listedFingerprints.end());
    EXPECT_EQ(GpgFingerprints("export.asc"), listedFingerprints);

    // With the secret keys: alice's secret key goes along.
    ASSERT_EQ(ResolveKeys(ctx_, set_, kAlice, keys), 0);
    text.clear();
    EXPECT_EQ(ExportKeys(ctx_, keys, true, "", &text, nullptr), 0);
    Sdk().PGPFreeKeySet(keys);
    EXPECT_NE(text.find("-----BEGIN PGP PRIVATE KEY BLOCK-----"), std::string::npos) << text.substr(0, 60);
}

TEST_F(KeyRings65Test, ImportReadsTheFileAndStopsAtTheMissingSelectionDialog) {
    // The fake client library has no selection dialog: the keys were read,
    // and nothing reaches the rings.
    TKeyPropsList listed(0, kPropShortKeyID);
    EXPECT_EQ(ImportFromFile(DataDir() + "dave_pub.asc", true, "Import", nullptr, &listed), -11977);
    EXPECT_EQ(ImportFromFile(ReadAll(DataDir() + "dave_pub.asc"), false, "Import", nullptr, &listed), -11977);
    EXPECT_EQ(listed.Count(), 0);
    EXPECT_EQ(CountKeys("dave"), 0);
    const PGPError missing = ImportFromFile(dir_ + "no_such_file.asc", true, "Import", nullptr, &listed);
    EXPECT_NE(missing, 0);
    EXPECT_NE(missing, -11977) << "a missing file fails before any dialog";
    EXPECT_EQ(KeyRings()->OpenCount, 1);
}

TEST_F(KeyRings65Test, PassphraseIsCheckedAgainstTheSecretKey) {
    EXPECT_TRUE(IsPassphraseValid(kAlice, "alice pass"));
    EXPECT_TRUE(IsPassphraseValid("0x7ACE6A48", "alice pass"));
    EXPECT_FALSE(IsPassphraseValid(kAlice, "alice pas"));
    EXPECT_FALSE(IsPassphraseValid(kBob, "alice pass")) << "bob has no secret key here";
    EXPECT_FALSE(IsPassphraseValid(kAlice, nullptr));
    EXPECT_EQ(KeyRings()->OpenCount, 1);
}

}  // namespace
