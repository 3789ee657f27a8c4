#include "standin/sdk/packets.h"

#include <rnp/rnp.h>
#include <rnp/rnp_err.h>

#include <cctype>
#include <cstring>

namespace sdk {

std::string toHex(const std::string& bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    s.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

std::string upper(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

bool splitPackets(const std::string& data, std::vector<Packet>& out) {
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    size_t n = data.size(), i = 0;
    while (i < n) {
        Packet pk;
        pk.start = i;
        unsigned char h = p[i];
        if (!(h & 0x80)) return false;
        size_t len = 0;
        if (h & 0x40) {  // new format
            pk.tag = h & 0x3f;
            if (i + 1 >= n) return false;
            unsigned char l0 = p[i + 1];
            if (l0 < 192) {
                len = l0;
                i += 2;
            } else if (l0 < 224) {
                if (i + 2 >= n) return false;
                len = ((l0 - 192) << 8) + p[i + 2] + 192;
                i += 3;
            } else if (l0 == 255) {
                if (i + 5 >= n) return false;
                len = (size_t(p[i + 2]) << 24) | (size_t(p[i + 3]) << 16) | (size_t(p[i + 4]) << 8) | p[i + 5];
                i += 6;
            } else {
                return false;  // partial lengths do not occur in key rings
            }
        } else {
            pk.tag = (h >> 2) & 0x0f;
            int lt = h & 3;
            if (lt == 3) {
                len = n - i - 1;
                i += 1;
            } else {
                size_t bytes = lt == 0 ? 1 : lt == 1 ? 2 : 4;
                if (i + bytes >= n) return false;
                for (size_t k = 0; k < bytes; ++k) len = (len << 8) | p[i + 1 + k];
                i += 1 + bytes;
            }
        }
        if (len > n - i) return false;
        pk.bodyStart = i;
        pk.end = i + len;
        i = pk.end;
        out.push_back(pk);
    }
    return true;
}

int firstPacketTag(const std::string& data) {
    if (data.empty()) return -1;
    unsigned char h = static_cast<unsigned char>(data[0]);
    if (!(h & 0x80)) return -1;
    return (h & 0x40) ? (h & 0x3f) : ((h >> 2) & 0x0f);
}

namespace {

uint32_t rol(uint32_t v, int s) { return (v << s) | (v >> (32 - s)); }

// Length of an MPI at p (bytes including its 2-byte bit count), 0 if it overruns.
size_t mpiLen(const unsigned char* p, size_t avail) {
    if (avail < 2) return 0;
    size_t bits = (size_t(p[0]) << 8) | p[1];
    size_t total = 2 + (bits + 7) / 8;
    return total <= avail ? total : 0;
}

}  // namespace

std::string sha1(const std::string& data) {
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::string m = data;
    uint64_t bits = uint64_t(data.size()) * 8;
    m += char(0x80);
    while (m.size() % 64 != 56) m += char(0);
    for (int i = 7; i >= 0; --i) m += char((bits >> (i * 8)) & 0xff);
    for (size_t off = 0; off < m.size(); off += 64) {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            const auto* b = reinterpret_cast<const unsigned char*>(m.data() + off + i * 4);
            w[i] = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
        }
        for (int i = 16; i < 80; ++i) w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            uint32_t f, k;
            if (i < 20) { f = (b & c) | (~b & d); k = 0x5A827999; }
            else if (i < 40) { f = b ^ c ^ d; k = 0x6ED9EBA1; }
            else if (i < 60) { f = (b & c) | (b & d) | (c & d); k = 0x8F1BBCDC; }
            else { f = b ^ c ^ d; k = 0xCA62C1D6; }
            uint32_t t = rol(a, 5) + f + e + k + w[i];
            e = d; d = c; c = rol(b, 30); b = a; a = t;
        }
        h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e;
    }
    std::string out;
    for (uint32_t v : h)
        for (int i = 3; i >= 0; --i) out += char((v >> (i * 8)) & 0xff);
    return out;
}

std::string keyPacketFingerprint(const std::string& body, bool secret) {
    const auto* p = reinterpret_cast<const unsigned char*>(body.data());
    size_t n = body.size();
    if (n < 6 || p[0] != 4) return {};
    size_t i = 6;
    int algo = p[5];
    auto mpis = [&](int count) {
        for (int k = 0; k < count; ++k) {
            size_t l = mpiLen(p + i, n - i);
            if (!l) return false;
            i += l;
        }
        return true;
    };
    bool ok = false;
    switch (algo) {
    case 1: case 2: case 3: ok = mpis(2); break;
    case 16: case 20: ok = mpis(3); break;
    case 17: ok = mpis(4); break;
    case 18:  // ECDH: OID, point, KDF parameters
        if (i < n && i + 1 + p[i] <= n) {
            i += 1 + p[i];
            if (mpis(1) && i < n && i + 1 + p[i] <= n) {
                i += 1 + p[i];
                ok = true;
            }
        }
        break;
    case 19: case 22:  // ECDSA, EdDSA: OID, point
        if (i < n && i + 1 + p[i] <= n) {
            i += 1 + p[i];
            ok = mpis(1);
        }
        break;
    default: break;
    }
    if (!ok) return {};
    (void)secret;
    std::string pub = body.substr(0, i);
    std::string hashed;
    hashed += char(0x99);
    hashed += char((pub.size() >> 8) & 0xff);
    hashed += char(pub.size() & 0xff);
    hashed += pub;
    return toHex(sha1(hashed));
}

namespace {

// Walks the session key packets at the start of a message; idAt (when not
// null) gets the offset of each key ID.
std::vector<std::string> walkSessionKeys(std::string_view data, bool* hasSymmetric, std::vector<size_t>* idAt);

}  // namespace

std::vector<std::string> sessionKeyRecipients(std::string_view data, bool* hasSymmetric) {
    return walkSessionKeys(data, hasSymmetric, nullptr);
}

std::string withRecipient(std::string_view data, const std::string& keyidHex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < keyidHex.size() && bytes.size() < 8; i += 2)
        bytes += static_cast<char>(std::stoi(keyidHex.substr(i, 2), nullptr, 16));
    std::string out(data);
    if (bytes.size() != 8) return out;
    std::vector<size_t> at;
    const std::vector<std::string> ids = walkSessionKeys(data, nullptr, &at);
    for (size_t k = 0; k < ids.size(); ++k)
        if (ids[k] == "0000000000000000") out.replace(at[k], 8, bytes);
    return out;
}

namespace {

std::vector<std::string> walkSessionKeys(std::string_view data, bool* hasSymmetric, std::vector<size_t>* idAt) {
    std::vector<std::string> ids;
    if (hasSymmetric) *hasSymmetric = false;
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    size_t n = data.size(), i = 0;
    while (i < n) {
        unsigned char h = p[i];
        if (!(h & 0x80)) break;
        int tag;
        size_t len = 0;
        if (h & 0x40) {
            tag = h & 0x3f;
            if (i + 1 >= n) break;
            unsigned char l0 = p[i + 1];
            if (l0 < 192) { len = l0; i += 2; }
            else if (l0 < 224 && i + 2 < n) { len = ((l0 - 192) << 8) + p[i + 2] + 192; i += 3; }
            else if (l0 == 255 && i + 5 < n) {
                len = (size_t(p[i + 2]) << 24) | (size_t(p[i + 3]) << 16) | (size_t(p[i + 4]) << 8) | p[i + 5];
                i += 6;
            } else break;
        } else {
            tag = (h >> 2) & 0x0f;
            int lt = h & 3;
            if (lt == 3) break;
            size_t bytes = lt == 0 ? 1 : lt == 1 ? 2 : 4;
            if (i + bytes >= n) break;
            for (size_t k = 0; k < bytes; ++k) len = (len << 8) | p[i + 1 + k];
            i += 1 + bytes;
        }
        if (len > n - i) break;
        if (tag == 1 && len >= 10 && p[i] == 3) {
            ids.push_back(toHex(std::string(data.substr(i + 1, 8))));
            if (idAt) idAt->push_back(i + 1);
        } else if (tag == 3) {
            if (hasSymmetric) *hasSymmetric = true;
        } else {
            break;  // the encrypted data follows the session keys
        }
        i += len;
    }
    return ids;
}

}  // namespace

std::string trustPacket(uint8_t value) {
    std::string t;
    t += char(0xb0);  // old format, tag 12, one length byte
    t += char(1);
    t += char(value);
    return t;
}

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;

// Nonzero when one of the word's bytes is the byte spread over pattern
// (that byte is zero after the XOR).
inline uint64_t hasByte(uint64_t word, uint64_t pattern) {
    const uint64_t x = word ^ pattern;
    return (x - kOnes) & ~x & kHighs;
}

}  // namespace

size_t findByte(std::string_view text, char c, size_t from) {
    const uint64_t pattern = kOnes * static_cast<unsigned char>(c);
    size_t i = from;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        if (hasByte(word, pattern)) break;
    }
    for (; i < text.size(); ++i)
        if (text[i] == c) return i;
    return std::string_view::npos;
}

size_t findLineEnd(std::string_view text, size_t from) {
    constexpr uint64_t kCR = kOnes * '\r', kLF = kOnes * '\n';
    size_t i = from;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        if (hasByte(word, kCR) | hasByte(word, kLF)) break;
    }
    for (; i < text.size(); ++i)
        if (text[i] == '\r' || text[i] == '\n') return i;
    return std::string_view::npos;
}

size_t findText(std::string_view text, std::string_view what, size_t from) {
    if (what.empty()) return from <= text.size() ? from : std::string_view::npos;
    for (size_t at = findByte(text, what[0], from); at != std::string_view::npos && what.size() <= text.size() - at;
         at = findByte(text, what[0], at + 1))
        if (text.compare(at, what.size(), what) == 0) return at;
    return std::string_view::npos;
}

namespace {

bool startsAt(std::string_view s, size_t i, const char* lit) {
    return s.substr(i).substr(0, std::strlen(lit)) == lit;
}

size_t lineEnd(std::string_view s, size_t i) {
    size_t e = findByte(s, '\n', i);
    return e == std::string::npos ? s.size() : e + 1;
}

// The first place at or after from where the text starts a line; npos without one.
size_t findAtLineStart(std::string_view s, std::string_view what, size_t from) {
    for (size_t at = findText(s, what, from); at != std::string_view::npos; at = findText(s, what, at + 1))
        if (at == 0 || s[at - 1] == '\n') return at;
    return std::string_view::npos;
}

}  // namespace

std::vector<Section> lexSections(std::string_view text) {
    std::vector<Section> out;
    if (text.empty()) return out;
    if (static_cast<unsigned char>(text[0]) & 0x80) {
        // Binary PGP data is one section.
        out.push_back({0, text.size(), Section::Binary});
        return out;
    }
    size_t i = 0, textStart = 0;
    while (i < text.size()) {
        // Only the lines that begin an armoured block matter here.
        i = findAtLineStart(text, "-----BEGIN PGP ", i);
        if (i == std::string_view::npos) break;
        Section s;
        const char* endMark = nullptr;
        if (startsAt(text, i, "-----BEGIN PGP MESSAGE")) { s.kind = Section::Message; endMark = "-----END PGP MESSAGE"; }
        else if (startsAt(text, i, "-----BEGIN PGP SIGNED MESSAGE-----")) { s.kind = Section::Signed; endMark = "-----END PGP SIGNATURE-----"; }
        else if (startsAt(text, i, "-----BEGIN PGP SIGNATURE-----")) { s.kind = Section::Signature; endMark = "-----END PGP SIGNATURE-----"; }
        else if (startsAt(text, i, "-----BEGIN PGP PUBLIC KEY BLOCK-----")) { s.kind = Section::PublicKey; endMark = "-----END PGP PUBLIC KEY BLOCK-----"; }
        else if (startsAt(text, i, "-----BEGIN PGP PRIVATE KEY BLOCK-----")) { s.kind = Section::PrivateKey; endMark = "-----END PGP PRIVATE KEY BLOCK-----"; }
        if (endMark) {
            if (i > textStart) out.push_back({textStart, i, Section::Text});
            const size_t j = lineEnd(text, i);
            size_t end = std::string::npos;
            if (j < text.size()) {
                const size_t mark = findAtLineStart(text, endMark, j);
                if (mark != std::string_view::npos) end = lineEnd(text, mark);
            }
            s.start = i;
            if (end == std::string::npos) {
                s.end = text.size();
                s.kind = Section::Broken;
            } else {
                s.end = end;
            }
            out.push_back(s);
            i = textStart = s.end;
            continue;
        }
        i = lineEnd(text, i);
    }
    if (textStart < text.size()) out.push_back({textStart, text.size(), Section::Text});
    return out;
}

namespace {

// Where the body of an armoured block starts: after the BEGIN line and the
// armour headers, up to the first empty line; npos when there is none.
size_t armourBodyStart(std::string_view armored) {
    size_t at = armored.find('\n');
    while (at != std::string::npos) {
        const size_t next = armored.find('\n', at + 1);
        const size_t lineEnd = next == std::string::npos ? armored.size() : next;
        size_t begin = at + 1;
        size_t end = lineEnd;
        while (end > begin && (armored[end - 1] == '\r' || armored[end - 1] == ' ' || armored[end - 1] == '\t')) --end;
        if (end == begin) return next == std::string::npos ? std::string::npos : next + 1;
        at = next;
    }
    return std::string::npos;
}

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string dearmorHead(std::string_view armored, size_t count) {
    std::string out;
    const size_t body = armourBodyStart(armored);
    if (body == std::string::npos) return out;
    uint32_t bits = 0;
    int held = 0;
    // The body ends at the padding, the checksum line or the END line.
    for (size_t i = body; i < armored.size() && out.size() < count; ++i) {
        const char c = armored[i];
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        const int v = base64Value(c);
        if (v < 0) break;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out += static_cast<char>((bits >> held) & 0xff);
        }
    }
    return out;
}

int firstArmoredPacketTag(std::string_view armored) {
    const std::string head = dearmorHead(armored, 1);
    return head.empty() ? -1 : firstPacketTag(head);
}

bool dearmor(std::string_view armored, std::string& binary) {
    binary.clear();
    rnp_input_t in = nullptr;
    rnp_output_t out = nullptr;
    if (rnp_input_from_memory(&in, reinterpret_cast<const uint8_t*>(armored.data()), armored.size(), false)) return false;
    if (rnp_output_to_memory(&out, 0)) {
        rnp_input_destroy(in);
        return false;
    }
    bool ok = rnp_dearmor(in, out) == RNP_SUCCESS;
    if (ok) {
        uint8_t* buf = nullptr;
        size_t len = 0;
        ok = rnp_output_memory_get_buf(out, &buf, &len, false) == RNP_SUCCESS && len > 0;
        if (ok) binary.assign(reinterpret_cast<char*>(buf), len);
    }
    rnp_output_destroy(out);
    rnp_input_destroy(in);
    return ok;
}

}  // namespace sdk
