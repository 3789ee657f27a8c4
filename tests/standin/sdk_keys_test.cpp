// Key databases of the stand-in: rings written by gpg, properties, filters,
// ordered lists, iterators, key IDs, import, export, copying, deleting, and
// writing rings back with their trust packets.
#include "tests/standin/fixture.h"

#include <cstring>

namespace {

class KeysTest : public SdkTest {
protected:
    bool Bool(PGPKeyDBObjRef o, PGPKeyDBObjProperty p) {
        PGPBoolean v = 2;
        EXPECT_EQ(S().PGPGetKeyDBObjBooleanProperty(o, p, &v), 0) << p;
        return v == 1;
    }
    PGPInt32 Num(PGPKeyDBObjRef o, PGPKeyDBObjProperty p) {
        PGPInt32 v = -1;
        EXPECT_EQ(S().PGPGetKeyDBObjNumericProperty(o, p, &v), 0) << p;
        return v;
    }
    std::string Name(PGPKeyDBObjRef key) {
        char buf[256];
        PGPSize len = 0;
        EXPECT_EQ(S().PGPGetPrimaryUserIDName(key, buf, sizeof buf, &len), 0);
        return std::string(buf, len);
    }
    PGPUInt32 Count(PGPKeySetRef set) {
        PGPUInt32 n = 0;
        EXPECT_EQ(S().PGPCountKeys(set, &n), 0);
        return n;
    }
    PGPKeySetRef Filter(PGPKeyDBRef db, PGPFilterRef f) {
        PGPKeySetRef out = nullptr;
        EXPECT_EQ(S().PGPFilterKeySet(S().PGPPeekKeyDBRootKeySet(db), f, &out), 0);
        return out;
    }
    PGPFilterRef NameFilter(const char* text) {
        PGPFilterRef f = nullptr;
        EXPECT_EQ(S().PGPNewKeyDBObjDataFilter(ctx, kPGPUserIDProperty_Name, text, std::strlen(text),
                                                kPGPMatchSubString, &f),
                  0);
        return f;
    }
    int TrustPackets(const std::string& ring) {
        // Old-format trust packets of one byte: 0xB0 0x01 value.
        int n = 0;
        for (size_t i = 0; i + 2 < ring.size(); ++i)
            if (static_cast<unsigned char>(ring[i]) == 0xb0 && ring[i + 1] == 1) ++n;
        return n;
    }
};

TEST_F(KeysTest, RingsFromGpgWithTheirProperties) {
    PGPKeyDBRef db = OpenRings();
    ASSERT_NE(db, nullptr);
    PGPUInt32 n = 0;
    ASSERT_EQ(S().PGPCountKeysInKeyDB(db, &n), 0);
    EXPECT_EQ(n, 3u);
    PGPKeyDBObjRef alice = KeyByName(db, "alice@"), bob = KeyByName(db, "BOB"), carol = KeyByName(db, "carol");
    ASSERT_TRUE(alice && bob && carol);
    EXPECT_EQ(Name(alice), "alice <alice@example.org>");
    // The user's own key: secret part present, so axiomatic and completely valid.
    EXPECT_TRUE(Bool(alice, kPGPKeyProperty_IsSecret));
    EXPECT_TRUE(Bool(alice, kPGPKeyProperty_IsAxiomatic));
    EXPECT_TRUE(Bool(alice, kPGPKeyProperty_CanSign));
    EXPECT_TRUE(Bool(alice, kPGPKeyProperty_CanDecrypt));
    EXPECT_TRUE(Bool(alice, kPGPKeyProperty_NeedsPassphrase));
    EXPECT_EQ(Num(alice, kPGPKeyProperty_Validity), 3);
    EXPECT_EQ(Num(alice, kPGPKeyProperty_Trust), 7);
    // A peer's key: public only, no certification by a trusted key.
    EXPECT_FALSE(Bool(bob, kPGPKeyProperty_IsSecret));
    EXPECT_FALSE(Bool(bob, kPGPKeyProperty_IsAxiomatic));
    EXPECT_TRUE(Bool(bob, kPGPKeyProperty_CanEncrypt));
    EXPECT_FALSE(Bool(bob, kPGPKeyProperty_CanSign));
    EXPECT_TRUE(Bool(bob, kPGPKeyProperty_CanVerify));
    EXPECT_FALSE(Bool(bob, kPGPKeyProperty_IsRevoked));
    EXPECT_FALSE(Bool(bob, kPGPKeyProperty_IsDisabled));
    EXPECT_LT(Num(bob, kPGPKeyProperty_Validity), 2);
    EXPECT_EQ(Num(bob, kPGPKeyProperty_AlgorithmID), 1);
    EXPECT_EQ(Num(bob, kPGPKeyProperty_Bits), 2048);
    EXPECT_EQ(Num(carol, kPGPKeyProperty_AlgorithmID), 17);
    PGPTime created = 0;
    ASSERT_EQ(S().PGPGetKeyDBObjTimeProperty(carol, kPGPKeyProperty_Creation, &created), 0);
    EXPECT_GT(created, 1600000000u);
    PGPByte fpr[32];
    PGPSize len = 0;
    ASSERT_EQ(S().PGPGetKeyDBObjDataProperty(carol, kPGPKeyProperty_Fingerprint, fpr, sizeof fpr, &len), 0);
    EXPECT_EQ(len, 20u);
    // Unknown codes are refused by name.
    PGPBoolean b;
    EXPECT_EQ(S().PGPGetKeyDBObjBooleanProperty(carol, 199, &b), kPGPError_InvalidProperty);
}

TEST_F(KeysTest, SubkeysUserIDsAndSignaturesByIterator) {
    PGPKeyDBRef db = OpenRings();
    PGPKeyListRef list = nullptr;
    ASSERT_EQ(S().PGPOrderKeySet(S().PGPPeekKeyDBRootKeySet(db), kPGPKeyOrdering_UserID, 0, &list), 0);
    PGPKeyIterRef it = nullptr;
    ASSERT_EQ(S().PGPNewKeyIter(list, &it), 0);
    std::vector<std::string> names;
    PGPKeyDBObjRef key = nullptr;
    while (S().PGPKeyIterNextKeyDBObj(it, kPGPKeyIter_Key, &key) == 0) {
        names.push_back(Name(key));
        PGPKeyDBObjRef sub = nullptr;
        int subs = 0;
        while (S().PGPKeyIterNextKeyDBObj(it, kPGPKeyIter_SubKey, &sub) == 0) {
            ++subs;
            PGPInt32 alg = Num(sub, kPGPSubKeyProperty_AlgorithmID);
            EXPECT_TRUE(alg == 1 || alg == 16) << alg;
            EXPECT_EQ(Num(sub, kPGPSubKeyProperty_Bits), 2048);
            EXPECT_TRUE(Bool(sub, kPGPKeyProperty_IsEncryptionKey));
        }
        EXPECT_EQ(subs, 1);
        PGPKeyDBObjRef uid = nullptr;
        ASSERT_EQ(S().PGPKeyIterNextKeyDBObj(it, kPGPKeyIter_UserID, &uid), 0);
        PGPKeyDBObjRef sig = nullptr;
        ASSERT_EQ(S().PGPKeyIterNextKeyDBObj(it, kPGPKeyIter_Signature, &sig), 0);
        EXPECT_TRUE(Bool(sig, kPGPSigProperty_IsVerified));  // the self-signature
        PGPKeyDBObjRef certifier = nullptr;
        ASSERT_EQ(S().PGPGetSigCertifierKey(sig, &certifier), 0);
        EXPECT_EQ(certifier, key);
        EXPECT_NE(S().PGPKeyIterNextKeyDBObj(it, kPGPKeyIter_Signature, &sig), 0);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"alice <alice@example.org>", "bob <bob@example.org>",
                                               "carol <carol@example.org>"}));
    ASSERT_EQ(S().PGPKeyIterRewind(it, kPGPKeyIter_Key), 0);
    ASSERT_EQ(S().PGPKeyIterNextKeyDBObj(it, kPGPKeyIter_Key, &key), 0);
    EXPECT_EQ(Name(key), "alice <alice@example.org>");
    S().PGPFreeKeyIter(it);
    S().PGPFreeKeyList(list);
    ASSERT_EQ(S().PGPOrderKeySet(S().PGPPeekKeyDBRootKeySet(db), kPGPKeyOrdering_UserID, 1, &list), 0);
    ASSERT_EQ(S().PGPNewKeyIter(list, &it), 0);
    ASSERT_EQ(S().PGPKeyIterNextKeyDBObj(it, kPGPKeyIter_Key, &key), 0);
    EXPECT_EQ(Name(key), "carol <carol@example.org>");
    S().PGPFreeKeyIter(it);
    S().PGPFreeKeyList(list);
}

TEST_F(KeysTest, FiltersOfEveryKindCombine) {
    PGPKeyDBRef db = OpenRings();
    PGPFilterRef secret = nullptr, dsa = nullptr;
    ASSERT_EQ(S().PGPNewKeyDBObjBooleanFilter(ctx, kPGPKeyProperty_IsSecret, 1, &secret), 0);
    PGPKeySetRef s = Filter(db, secret);
    EXPECT_EQ(Count(s), 1u);
    S().PGPFreeKeySet(s);
    PGPFilterRef notSecret = nullptr;
    ASSERT_EQ(S().PGPNegateFilter(secret, &notSecret), 0);
    s = Filter(db, notSecret);
    EXPECT_EQ(Count(s), 2u);
    S().PGPFreeKeySet(s);
    ASSERT_EQ(S().PGPNewKeyDBObjNumericFilter(ctx, kPGPKeyProperty_AlgorithmID, 17, kPGPMatchEqual, &dsa), 0);
    PGPFilterRef both = nullptr, either = nullptr;
    ASSERT_EQ(S().PGPIntersectFilters(notSecret, dsa, &both), 0);
    s = Filter(db, both);
    ASSERT_EQ(Count(s), 1u);
    S().PGPFreeKeySet(s);
    ASSERT_EQ(S().PGPUnionFilters(NameFilter("ALICE"), NameFilter("bob@"), &either), 0);
    s = Filter(db, either);
    EXPECT_EQ(Count(s), 2u);
    S().PGPFreeKeySet(s);
    S().PGPFreeFilter(both);
    S().PGPFreeFilter(either);
    // Key IDs match in both text forms, subkey IDs find their key.
    PGPKeyDBObjRef carol = KeyByName(db, "carol");
    std::string full = KeyIDText(carol), abbreviated = KeyIDText(carol, kPGPKeyIDString_Abbreviated);
    ASSERT_EQ(full.size(), 18u);
    ASSERT_EQ(abbreviated.size(), 10u);
    EXPECT_EQ(full.substr(10), abbreviated.substr(2));
    EXPECT_EQ(Key(db, full.c_str()), carol);
    EXPECT_EQ(Key(db, abbreviated.c_str()), carol);
    PGPKeyID id;
    PGPKeyDBObjRef nobody = nullptr;
    ASSERT_EQ(S().PGPNewKeyIDFromString("0x0123456789ABCDEF", 0, &id), 0);
    EXPECT_EQ(S().PGPFindKeyByKeyID(db, &id, &nobody), kPGPError_ItemNotFound);
    EXPECT_NE(S().PGPNewKeyIDFromString("0x1234", 0, &id), 0);
    PGPFilterRef byID = nullptr;
    PGPKeyID carolID;
    ASSERT_EQ(S().PGPGetKeyID(carol, &carolID), 0);
    ASSERT_EQ(S().PGPNewKeyDBObjDataFilter(ctx, kPGPKeyProperty_KeyID, &carolID, sizeof carolID, kPGPMatchEqual, &byID),
              0);
    s = Filter(db, byID);
    EXPECT_EQ(Count(s), 1u);
    EXPECT_TRUE(S().PGPKeySetIsMember(carol, s));
    S().PGPFreeKeySet(s);
    S().PGPFreeFilter(byID);
}

TEST_F(KeysTest, PassphraseCheck) {
    PGPKeyDBRef db = OpenRings();
    PGPKeyDBObjRef alice = KeyByName(db, "alice");
    EXPECT_TRUE(S().PGPPassphraseIsValid(alice, S().PGPOPassphrase(ctx, "alice pass"), Last()));
    EXPECT_FALSE(S().PGPPassphraseIsValid(alice, S().PGPOPassphrase(ctx, "alice pas"), Last()));
    EXPECT_FALSE(S().PGPPassphraseIsValid(KeyByName(db, "bob"), S().PGPOPassphrase(ctx, "x"), Last()));
}

TEST_F(KeysTest, ImportWithTextAroundExportAndWriteBack) {
    PGPKeyDBRef db = OpenRings();
    std::string wrapped = "Here is my key:\r\n\r\n" + ReadAll(DataDir() + "dave_pub.asc") + "\r\nThanks, Dave\r\n";
    PGPKeyDBRef found = nullptr;
    ASSERT_EQ(S().PGPImport(ctx, &found, S().PGPOInputBuffer(ctx, wrapped.data(), wrapped.size()), Last()), 0);
    dbs.push_back(found);
    PGPUInt32 n = 0;
    ASSERT_EQ(S().PGPCountKeysInKeyDB(found, &n), 0);
    ASSERT_EQ(n, 1u);
    PGPKeySetRef added = nullptr;
    ASSERT_EQ(S().PGPCopyKeys(S().PGPPeekKeyDBRootKeySet(found), db, &added), 0);
    EXPECT_EQ(Count(added), 1u);
    S().PGPFreeKeySet(added);
    EXPECT_TRUE(S().PGPKeyDBIsUpdated(db));
    // Trust kept beside RNP: the user's key axiomatic, a peer disabled.
    PGPKeyDBObjRef alice = KeyByName(db, "alice"), bob = KeyByName(db, "bob");
    ASSERT_EQ(S().PGPSetKeyAxiomatic(alice, S().PGPOPassphrase(ctx, "alice pass"), Last()), 0);
    ASSERT_EQ(S().PGPSetKeyEnabled(bob, 0), 0);
    EXPECT_FALSE(Bool(bob, kPGPKeyProperty_CanEncrypt));
    ASSERT_EQ(S().PGPFlushKeyDB(db), 0);
    std::string pub = ReadAll(Temp("pubring.pkr"));
    EXPECT_EQ(TrustPackets(pub), 2);
    // Reopened, the rings hold the new key and the trust state.
    PGPKeyDBRef again = OpenRingFiles(Temp("pubring.pkr"), Temp("secring.skr"), kPGPOpenKeyDBFileOptions_Mutable);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(S().PGPCountKeysInKeyDB(again, &n), 0);
    EXPECT_EQ(n, 4u);
    EXPECT_TRUE(Bool(KeyByName(again, "bob"), kPGPKeyProperty_IsDisabled));
    EXPECT_TRUE(Bool(KeyByName(again, "alice"), kPGPKeyProperty_IsAxiomatic));
    EXPECT_NE(KeyByName(again, "dave"), nullptr);
    // A further write of unchanged keys keeps every trust packet as it was.
    ASSERT_EQ(S().PGPSetKeyEnabled(KeyByName(again, "carol"), 1), 0);
    ASSERT_EQ(S().PGPFlushKeyDB(again), 0);
    std::string pub2 = ReadAll(Temp("pubring.pkr"));
    EXPECT_EQ(TrustPackets(pub2), 3);
    // Armoured export that gpg can read (checked by the interop test); here: form and secret part.
    void* buf = nullptr;
    PGPSize len = 0;
    PGPKeySetRef one = nullptr;
    ASSERT_EQ(S().PGPNewOneKeySet(KeyByName(again, "alice"), &one), 0);
    ASSERT_EQ(S().PGPExport(ctx, S().PGPOExportKeySet(ctx, one), S().PGPOExportPrivateKeys(ctx, 1),
                            S().PGPOVersionString(ctx, "Orvane test"),
                            S().PGPOAllocatedOutputBuffer(ctx, &buf, 0xFFFFFFFFu, &len), Last()),
              0);
    std::string text(static_cast<char*>(buf), len);
    S().PGPFreeData(buf);
    S().PGPFreeKeySet(one);
    EXPECT_NE(text.find("-----BEGIN PGP PUBLIC KEY BLOCK-----\r\nVersion: Orvane test"), std::string::npos);
    EXPECT_NE(text.find("-----BEGIN PGP PRIVATE KEY BLOCK-----\r\nVersion: Orvane test"), std::string::npos);
}

TEST_F(KeysTest, ValidityFollowsCertificationByAnAxiomaticKey) {
    PGPKeyDBRef db = OpenRings();
    PGPKeyDBObjRef bob = KeyByName(db, "bob");
    EXPECT_LT(Num(bob, kPGPKeyProperty_Validity), 2);
    PGPKeyDBRef certified = ImportFile("bob_certified.asc");
    ASSERT_EQ(S().PGPCopyKeys(S().PGPPeekKeyDBRootKeySet(certified), db, nullptr), 0);
    EXPECT_EQ(KeyByName(db, "bob"), bob);  // the same key, updated
    EXPECT_EQ(Num(bob, kPGPKeyProperty_Validity), 3);
    PGPValidity v = 0;
    ASSERT_EQ(S().PGPGetPrimaryUserIDValidity(bob, &v), 0);
    EXPECT_EQ(v, 3);
    EXPECT_LT(Num(KeyByName(db, "carol"), kPGPKeyProperty_Validity), 2);
    // The user's certification is one of the user ID's signatures.
    PGPKeyIterRef it = nullptr;
    PGPKeySetRef one = nullptr;
    S().PGPNewOneKeySet(bob, &one);
    ASSERT_EQ(S().PGPNewKeyIterFromKeySet(one, &it), 0);
    PGPKeyDBObjRef k = nullptr, uid = nullptr, sig = nullptr;
    ASSERT_EQ(S().PGPKeyIterNextKeyDBObj(it, kPGPKeyIter_Key, &k), 0);
    ASSERT_EQ(S().PGPKeyIterNextKeyDBObj(it, kPGPKeyIter_UserID, &uid), 0);
    int mine = 0, sigs = 0;
    while (S().PGPKeyIterNextKeyDBObj(it, kPGPKeyIter_Signature, &sig) == 0) {
        ++sigs;
        if (Bool(sig, kPGPSigProperty_IsMySig)) ++mine;
    }
    EXPECT_EQ(sigs, 2);
    EXPECT_EQ(mine, 1);
    S().PGPFreeKeyIter(it);
    S().PGPFreeKeySet(one);
    // Written back and read again, the certification still counts.
    ASSERT_EQ(S().PGPFlushKeyDB(db), 0);
    PGPKeyDBRef again = OpenRingFiles(Temp("pubring.pkr"), Temp("secring.skr"), 0);
    EXPECT_EQ(Num(KeyByName(again, "bob"), kPGPKeyProperty_Validity), 3);
}

TEST_F(KeysTest, DeleteAndGenerate) {
    PGPKeyDBRef db = OpenRings();
    PGPKeySetRef one = nullptr;
    ASSERT_EQ(S().PGPNewOneKeySet(KeyByName(db, "carol"), &one), 0);
    ASSERT_EQ(S().PGPDeleteKeys(one), 0);
    S().PGPFreeKeySet(one);
    EXPECT_EQ(KeyByName(db, "carol"), nullptr);
    PGPKeyDBObjRef key = nullptr, sub = nullptr;
    const char* name = "Gen Test <gen@example.org>";
    ASSERT_EQ(S().PGPGenerateKey(ctx, &key, S().PGPOKeyDBRef(ctx, db), S().PGPOKeyGenParams(ctx, 1, 1024),
                                 S().PGPOKeyGenName(ctx, name, std::strlen(name)),
                                 S().PGPOPassphrase(ctx, "gen pass"), Last()),
              0);
    ASSERT_EQ(S().PGPGenerateSubKey(ctx, &sub, S().PGPOKeyGenMasterKey(ctx, key), S().PGPOKeyGenParams(ctx, 1, 1024),
                                    S().PGPOPassphrase(ctx, "gen pass"), Last()),
              0);
    EXPECT_TRUE(Bool(key, kPGPKeyProperty_CanSign));
    EXPECT_TRUE(Bool(key, kPGPKeyProperty_CanDecrypt));
    EXPECT_EQ(Num(sub, kPGPSubKeyProperty_AlgorithmID), 1);
    ASSERT_EQ(S().PGPFlushKeyDB(db), 0);
    PGPKeyDBRef again = OpenRingFiles(Temp("pubring.pkr"), Temp("secring.skr"), 0);
    PGPUInt32 n = 0;
    ASSERT_EQ(S().PGPCountKeysInKeyDB(again, &n), 0);
    EXPECT_EQ(n, 3u);
    PGPKeyDBObjRef gen = KeyByName(again, "gen@");
    ASSERT_NE(gen, nullptr);
    EXPECT_TRUE(S().PGPPassphraseIsValid(gen, S().PGPOPassphrase(ctx, "gen pass"), Last()));
    EXPECT_EQ(KeyByName(again, "carol"), nullptr);
}

TEST_F(KeysTest, BrokenRingIsAnErrorNotACrash) {
    WriteAll(Temp("bad.pkr"), std::string("\x99\x01\xff garbage", 12));
    WriteAll(Temp("bad.skr"), "");
    PGPFileSpecRef p = nullptr, s = nullptr;
    S().PGPNewFileSpecFromFullPath(ctx, Temp("bad.pkr").c_str(), &p);
    S().PGPNewFileSpecFromFullPath(ctx, Temp("bad.skr").c_str(), &s);
    PGPKeyDBRef db = nullptr;
    PGPError err = S().PGPOpenKeyDBFile(ctx, 0, p, s, &db);
    if (err == 0) {
        // Nothing usable is taken from it.
        PGPUInt32 n = 9;
        S().PGPCountKeysInKeyDB(db, &n);
        EXPECT_EQ(n, 0u);
        S().PGPFreeKeyDB(db);
    }
    S().PGPFreeFileSpec(p);
    S().PGPFreeFileSpec(s);
}

TEST_F(KeysTest, PasskeyStandsForThePassphrase) {
    PGPKeyDBRef db = OpenRings();
    PGPKeyDBObjRef alice = KeyByName(db, "alice"), bob = KeyByName(db, "bob");
    PGPInt32 bits = Num(alice, kPGPKeyProperty_LockingBits);
    ASSERT_GE(bits, 128);
    std::string passkey(static_cast<size_t>(bits) / 8, '\0');
    EXPECT_EQ(S().PGPGetKeyPasskeyBuffer(alice, &passkey[0], S().PGPOPassphrase(ctx, "wrong"), Last()), -11500);
    ASSERT_EQ(S().PGPGetKeyPasskeyBuffer(alice, &passkey[0], S().PGPOPassphrase(ctx, "alice pass"), Last()), 0);
    EXPECT_EQ(passkey.find("alice pass"), std::string::npos);
    EXPECT_TRUE(S().PGPPassphraseIsValid(alice, S().PGPOPasskeyBuffer(ctx, passkey.data(), passkey.size()), Last()));
    std::string other = passkey;
    other[0] ^= 1;
    EXPECT_FALSE(S().PGPPassphraseIsValid(alice, S().PGPOPasskeyBuffer(ctx, other.data(), other.size()), Last()));
    // A key without a locked secret has no pass key.
    char none[64];
    EXPECT_NE(S().PGPGetKeyPasskeyBuffer(bob, none, S().PGPOPassphrase(ctx, "x"), Last()), 0);
    EXPECT_EQ(Num(bob, kPGPKeyProperty_LockingBits), 0);
    // A job signs with the pass key as it would with the passphrase.
    std::string out;
    PGPOptionListRef opts = nullptr;
    ASSERT_EQ(S().PGPBuildOptionList(ctx, &opts,
                                     S().PGPOSignWithKey(ctx, alice,
                                                         S().PGPOPasskeyBuffer(ctx, passkey.data(), passkey.size()),
                                                         Last()),
                                     S().PGPOArmorOutput(ctx, 1), Last()),
              0);
    ASSERT_EQ(Encode(ctx, "signed with a pass key", out, opts), 0);
    DecodeRun r = Decode(ctx, db, out, {});
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.output, "signed with a pass key");
    ASSERT_EQ(r.log.sigs.size(), 1u);
    EXPECT_TRUE(r.log.sigs[0].verified);
    EXPECT_EQ(S().PGPGetKeyEntropyNeeded(ctx, S().PGPOKeyGenParams(ctx, 1, 2048), Last()), 0u);
}

class GroupsTest : public KeysTest {
protected:
    PGPGroupItem KeyItem(PGPKeyDBObjRef key) {
        PGPGroupItem item{};
        item.type = 2;
        EXPECT_EQ(S().PGPGetKeyID(key, &item.keyID), 0);
        item.algorithm = Num(key, kPGPKeyProperty_AlgorithmID);
        return item;
    }
    PGPGroupItem GroupItem(PGPGroupID id) {
        PGPGroupItem item{};
        item.type = 1;
        item.groupID = id;
        return item;
    }
    std::string GroupName(PGPGroupSetRef set, PGPUInt32 index) {
        PGPGroupID id = 0;
        PGPGroupInfo info{};
        EXPECT_EQ(S().PGPGetIndGroupID(set, index, &id), 0);
        EXPECT_EQ(S().PGPGetGroupInfo(set, id, &info), 0);
        return info.name;
    }
};

TEST_F(GroupsTest, GroupsOfKeysAndGroupsSavedAndResolved) {
    PGPKeyDBRef db = OpenRings();
    PGPKeyDBObjRef alice = KeyByName(db, "alice"), bob = KeyByName(db, "bob"), carol = KeyByName(db, "carol");
    PGPGroupSetRef set = nullptr;
    ASSERT_EQ(S().PGPNewGroupSet(ctx, &set), 0);
    PGPGroupID team = 0, inner = 0;
    ASSERT_EQ(S().PGPNewGroup(set, "Team", "everyone", &team), 0);
    ASSERT_EQ(S().PGPNewGroup(set, "Inner", "", &inner), 0);
    EXPECT_EQ(S().PGPNewGroup(set, std::string(64, 'n').c_str(), "", &team), kPGPError_BadParams);
    ASSERT_EQ(S().PGPNewGroup(set, "Team", "everyone", &team), 0);
    S().PGPDeleteGroup(set, 1);  // the first "Team"
    PGPGroupItem b = KeyItem(bob), c = KeyItem(carol), a = KeyItem(alice), in = GroupItem(inner);
    ASSERT_EQ(S().PGPAddItemToGroup(set, &b, team), 0);
    ASSERT_EQ(S().PGPAddItemToGroup(set, &b, team), 0);  // once only
    ASSERT_EQ(S().PGPAddItemToGroup(set, &c, inner), 0);
    ASSERT_EQ(S().PGPAddItemToGroup(set, &a, inner), 0);
    ASSERT_EQ(S().PGPAddItemToGroup(set, &in, team), 0);
    // A group inside itself, even further down, is refused.
    PGPGroupItem loop = GroupItem(team);
    EXPECT_EQ(S().PGPAddItemToGroup(set, &loop, inner), kPGPError_BadParams);
    EXPECT_EQ(S().PGPAddItemToGroup(set, &loop, team), kPGPError_BadParams);
    PGPUInt32 keys = 0, total = 0;
    ASSERT_EQ(S().PGPCountGroupItems(set, team, 0, &keys, &total), 0);
    EXPECT_EQ(keys, 1u);
    EXPECT_EQ(total, 2u);
    ASSERT_EQ(S().PGPCountGroupItems(set, team, 1, &keys, &total), 0);
    EXPECT_EQ(keys, 3u);
    EXPECT_TRUE(S().PGPGroupSetNeedsCommit(set));
    // Saved, read back: names, items and their order.
    PGPFileSpecRef file = nullptr;
    ASSERT_EQ(S().PGPNewFileSpecFromFullPath(ctx, Temp("PGPgroup.pgr").c_str(), &file), 0);
    ASSERT_EQ(S().PGPSaveGroupSetToFile(set, file), 0);
    EXPECT_FALSE(S().PGPGroupSetNeedsCommit(set));
    S().PGPFreeGroupSet(set);
    ASSERT_EQ(S().PGPNewGroupSetFromFile(ctx, file, &set), 0);
    PGPUInt32 count = 0;
    ASSERT_EQ(S().PGPCountGroupsInSet(set, &count), 0);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(GroupName(set, 0), "Inner");
    EXPECT_EQ(GroupName(set, 1), "Team");
    PGPGroupInfo info{};
    ASSERT_EQ(S().PGPGetGroupInfo(set, team, &info), 0);
    EXPECT_STREQ(info.description, "everyone");
    PGPGroupItem item{};
    ASSERT_EQ(S().PGPGetIndGroupItem(set, team, 1, &item), 0);
    EXPECT_EQ(item.type, 1);
    EXPECT_EQ(item.groupID, inner);
    // The iterator walks down into held groups.
    PGPGroupItemIterRef it = nullptr;
    ASSERT_EQ(S().PGPNewGroupItemIter(set, team, 1 | 2, &it), 0);
    std::vector<std::string> order;
    char text[kPGPMaxKeyIDStringSize];
    while (S().PGPGroupItemIterNext(it, &item) == 0) {
        S().PGPGetKeyIDString(&item.keyID, kPGPKeyIDString_Full, text);
        order.push_back(text);
    }
    S().PGPFreeGroupItemIter(it);
    EXPECT_EQ(order, (std::vector<std::string>{KeyIDText(bob), KeyIDText(carol), KeyIDText(alice)}));
    // Resolved against the rings: keys found, the lowest validity, what is missing.
    PGPGroupItem stranger{};
    stranger.type = 2;
    ASSERT_EQ(S().PGPNewKeyIDFromString("0x0123456789ABCDEF", 0, &stranger.keyID), 0);
    ASSERT_EQ(S().PGPAddItemToGroup(set, &stranger, inner), 0);
    PGPKeySetRef found = nullptr;
    PGPUInt32 missing = 9;
    ASSERT_EQ(S().PGPNewKeySetFromGroup(set, team, S().PGPPeekKeyDBRootKeySet(db), &found, &missing), 0);
    EXPECT_EQ(Count(found), 3u);
    EXPECT_EQ(missing, 1u);
    EXPECT_TRUE(S().PGPKeySetIsMember(carol, found));
    S().PGPFreeKeySet(found);
    PGPValidity lowest = 9;
    ASSERT_EQ(S().PGPGetGroupLowestValidity(set, inner, S().PGPPeekKeyDBRootKeySet(db), &lowest, &missing), 0);
    EXPECT_LT(lowest, 2);  // carol's key is not certified
    EXPECT_EQ(missing, 1u);
    // Flattened into another set, then everything through a buffer.
    PGPGroupSetRef flat = nullptr;
    PGPGroupID flatID = 0;
    ASSERT_EQ(S().PGPNewGroupSet(ctx, &flat), 0);
    ASSERT_EQ(S().PGPNewFlattenedGroupFromGroup(set, team, flat, &flatID), 0);
    ASSERT_EQ(S().PGPCountGroupItems(flat, flatID, 0, &keys, &total), 0);
    EXPECT_EQ(keys, 4u);
    EXPECT_EQ(total, 4u);
    void* buffer = nullptr;
    PGPSize length = 0;
    ASSERT_EQ(S().PGPExportGroupSetToBuffer(flat, &buffer, &length), 0);
    PGPGroupSetRef back = nullptr;
    ASSERT_EQ(S().PGPImportGroupSetFromBuffer(ctx, buffer, length, &back), 0);
    S().PGPFreeData(buffer);
    ASSERT_EQ(S().PGPMergeGroupSets(back, set), 0);
    ASSERT_EQ(S().PGPCountGroupsInSet(set, &count), 0);
    EXPECT_EQ(count, 3u);
    // Deleting a group takes it out of the groups that held it.
    ASSERT_EQ(S().PGPDeleteGroup(set, inner), 0);
    ASSERT_EQ(S().PGPCountGroupItems(set, team, 1, &keys, &total), 0);
    EXPECT_EQ(keys, 1u);
    EXPECT_EQ(total, 1u);
    ASSERT_EQ(S().PGPDeleteItemFromGroup(set, team, &b), 0);
    EXPECT_EQ(S().PGPDeleteItemFromGroup(set, team, &b), kPGPError_ItemNotFound);
    S().PGPFreeGroupSet(back);
    S().PGPFreeGroupSet(flat);
    S().PGPFreeGroupSet(set);
    S().PGPFreeFileSpec(file);
}

TEST_F(GroupsTest, HostileGroupFilesAreRefusedOrCut) {
    const char* cases[] = {
        "",                                    // empty
        "not a group file\r\n",                // wrong kind
        "ORVGROUPS 1\r\nG 1 zz -\r\n",         // bad hex
        "ORVGROUPS 1\r\nK 5 0123456789ABCDEF 1\r\n",  // item of no group
        "ORVGROUPS 1\r\nG 1 41 -\r\nK 1 0123 1\r\n",   // short key ID
    };
    for (const char* text : cases) {
        PGPGroupSetRef set = nullptr;
        EXPECT_NE(S().PGPImportGroupSetFromBuffer(ctx, text, static_cast<PGPSize>(std::strlen(text)), &set), 0) << text;
        EXPECT_EQ(set, nullptr);
    }
    // Groups that hold each other, as a file written elsewhere may: the loop is cut.
    std::string loop = "ORVGROUPS 1\r\nG 1 41 -\r\nG 2 42 -\r\nS 1 2\r\nS 2 1\r\nS 1 7\r\n";
    PGPGroupSetRef set = nullptr;
    ASSERT_EQ(S().PGPImportGroupSetFromBuffer(ctx, loop.data(), static_cast<PGPSize>(loop.size()), &set), 0);
    PGPUInt32 keys = 0, total = 0;
    ASSERT_EQ(S().PGPCountGroupItems(set, 1, 1, &keys, &total), 0);
    EXPECT_EQ(total, 0u);
    ASSERT_EQ(S().PGPCountGroupItems(set, 2, 1, &keys, &total), 0);
    EXPECT_EQ(total, 1u);
    PGPGroupSetRef sorted = set;
    EXPECT_EQ(S().PGPSortGroupSetStd(sorted, nullptr), 0);
    S().PGPFreeGroupSet(set);
}

TEST_F(KeysTest, PrimaryUserIDChangesAndIsWrittenBack) {
    PGPKeyDBRef db = OpenRings();
    PGPKeyDBObjRef alice = KeyByName(db, "alice");
    ASSERT_EQ(S().PGPAddUserID(alice, "Alice at Work <alice@work.example>", S().PGPOPassphrase(ctx, "alice pass"),
                               Last()),
              0);
    EXPECT_EQ(Name(alice), "alice <alice@example.org>");
    PGPKeyDBObjRef work = nullptr;
    PGPKeyIterRef it = nullptr;
    PGPKeySetRef one = nullptr;
    ASSERT_EQ(S().PGPNewOneKeySet(alice, &one), 0);
    ASSERT_EQ(S().PGPNewKeyIterFromKeySet(one, &it), 0);
    PGPKeyDBObjRef k = nullptr, uid = nullptr;
    ASSERT_EQ(S().PGPKeyIterNextKeyDBObj(it, kPGPKeyIter_Key, &k), 0);
    while (S().PGPKeyIterNextKeyDBObj(it, kPGPKeyIter_UserID, &uid) == 0) {
        char name[128];
        PGPSize len = 0;
        if (S().PGPGetKeyDBObjDataProperty(uid, kPGPUserIDProperty_Name, name, sizeof name, &len) == 0 &&
            std::string(name, len).find("work.example") != std::string::npos)
            work = uid;
    }
    S().PGPFreeKeyIter(it);
    S().PGPFreeKeySet(one);
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(S().PGPSetPrimaryUserID(work, S().PGPOPassphrase(ctx, "not it"), Last()), -11500);
    EXPECT_EQ(S().PGPSetPrimaryUserID(work, Last()), kPGPError_NeedPassphrase);
    ASSERT_EQ(S().PGPSetPrimaryUserID(work, S().PGPOPassphrase(ctx, "alice pass"), Last()), 0);
    EXPECT_EQ(Name(alice), "Alice at Work <alice@work.example>");
    PGPUserIDRef primary = nullptr;
    ASSERT_EQ(S().PGPGetPrimaryUserID(alice, &primary), 0);
    char name[128];
    PGPSize len = 0;
    ASSERT_EQ(S().PGPGetKeyDBObjDataProperty(primary, kPGPUserIDProperty_EmailAddress, name, sizeof name, &len), 0);
    EXPECT_EQ(std::string(name, len), "alice@work.example");
    // Only the user's own keys can be changed.
    PGPUserIDRef bobs = nullptr;
    ASSERT_EQ(S().PGPGetPrimaryUserID(KeyByName(db, "bob"), &bobs), 0);
    EXPECT_NE(S().PGPSetPrimaryUserID(bobs, S().PGPOPassphrase(ctx, "x"), Last()), 0);
    ASSERT_EQ(S().PGPFlushKeyDB(db), 0);
    PGPKeyDBRef again = OpenRingFiles(Temp("pubring.pkr"), Temp("secring.skr"), 0);
    EXPECT_EQ(Name(KeyByName(again, "alice@example.org")), "Alice at Work <alice@work.example>");
}

}  // namespace
