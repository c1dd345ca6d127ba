/*
 * Computes SHA-256 hex digests through OpenSSL and builds JSON text piece by piece. In the writer,
 * a key, value or opening bracket first goes through element(), which adds the separator and
 * indent the innermost open container calls for. Open containers form a stack, so calls must nest,
 * with one end() per begin.
 */
#include "io/text.hpp"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace emass::io::text {
namespace {

std::string hexDigest(const unsigned char* digest, unsigned int length) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High four bits first: the byte 0xa7 gives "a7".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0xf];
    }
    return hex;
}

}  // namespace

std::string sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 is not available");
    }
    return hexDigest(digest, length);
}

std::string sha256HexOfFile(const std::filesystem::path& file, const std::string& name) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ReadError(name, "cannot be read for its digest");
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 is not available");
    }
    std::vector<char> chunk(65536);
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        // The last read usually comes up short and sets the fail bit, yet its bytes are in the
        // chunk, so gcount() decides what is hashed.
        if (in.gcount() > 0) EVP_DigestUpdate(ctx.get(), chunk.data(), static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) throw ReadError(name, "cannot be read for its digest");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &length);
    return hexDigest(digest, length);
}

std::string jsonString(std::string_view s) {
    std::string out = "\"";
    for (const char c : s) {
        // Where char is signed, a UTF-8 byte such as 0xc3 would be negative and pass for a control
        // character below.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void JsonWriter::element() {
    if (afterKey_) {  // the value of the member whose name was written
        afterKey_ = false;
        return;
    }
    if (open_.empty()) return;  // the document itself
    Open& o = open_.back();
    if (o.layout == Layout::Listed) {
        if (!o.empty) out_ += ',';
        // Members of an object opened at indent 0 stand at 2; a Listed array opened on such a line
        // has its elements at 4 and its bracket closes at 2.
        lineIndent_ = o.indent + 2;
        out_ += '\n';
        out_.append(lineIndent_, ' ');
    } else if (!o.empty) {
        out_ += ", ";
    }
    o.empty = false;
}

void JsonWriter::open(char bracket, Layout layout) {
    // Must run before the push, so that the separator is the parent's.
    element();
    out_ += bracket;
    open_.push_back({bracket == '{' ? '}' : ']', layout, lineIndent_});
}

void JsonWriter::end() {
    // Needs an open container: back() on an empty stack is undefined.
    const Open o = open_.back();
    open_.pop_back();
    if (o.layout == Layout::Listed && !o.empty) {
        out_ += '\n';
        out_.append(o.indent, ' ');
        lineIndent_ = o.indent;
    }
    out_ += o.close;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    element();
    out_ += jsonString(name);
    out_ += ": ";
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view json) {
    element();
    out_ += json;
    return *this;
}

}  // namespace emass::io::text
