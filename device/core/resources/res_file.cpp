#include "res_file.h"

#include <cstring>

namespace device::resources {
namespace {

class Reader {
  public:
    Reader(const BYTE* data, std::size_t size) : data_(data), size_(size) {}
    bool Word(std::size_t at, WORD* value) const {
        if (at + 2 > size_) return false;
        std::memcpy(value, data_ + at, 2);
        return true;
    }
    bool Dword(std::size_t at, DWORD* value) const {
        if (at + 4 > size_) return false;
        std::memcpy(value, data_ + at, 4);
        return true;
    }
    // A type or name field: 0xFFFF followed by an ordinal, or a terminated UTF-16 string.
    bool Name(std::size_t* at, ResourceName* name) const {
        WORD first = 0;
        if (!Word(*at, &first)) return false;
        if (first == 0xFFFF) {
            name->isOrdinal = true;
            if (!Word(*at + 2, &name->ordinal)) return false;
            *at += 4;
            return true;
        }
        name->isOrdinal = false;
        name->text.clear();
        for (;;) {
            WORD unit = 0;
            if (!Word(*at, &unit)) return false;
            *at += 2;
            if (unit == 0) break;
            name->text.push_back(Upper(static_cast<char16_t>(unit)));
        }
        return true;
    }
    static char16_t Upper(char16_t c) {
        return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    }

  private:
    const BYTE* data_;
    std::size_t size_;
};

std::size_t AlignFour(std::size_t value) { return (value + 3) & ~static_cast<std::size_t>(3); }

}  // namespace

bool ParseResFile(const void* image, std::size_t size, std::vector<ResourceEntry>* entries) {
    entries->clear();
    const auto* bytes = static_cast<const BYTE*>(image);
    Reader reader(bytes, size);
    std::size_t at = 0;
    std::vector<ResourceEntry> parsed;
    while (at < size) {
        DWORD dataSize = 0;
        DWORD headerSize = 0;
        if (!reader.Dword(at, &dataSize) || !reader.Dword(at + 4, &headerSize)) return false;
        if (headerSize < 16 || at + headerSize > size || dataSize > size - at - headerSize) {
            return false;
        }
        ResourceEntry entry;
        std::size_t field = at + 8;
        if (!reader.Name(&field, &entry.type) || !reader.Name(&field, &entry.name)) return false;
        field = AlignFour(field);
        // DataVersion (4), MemoryFlags (2), LanguageId (2), Version (4), Characteristics (4).
        if (!reader.Word(field + 6, &entry.language)) return false;
        entry.data = bytes + at + headerSize;
        entry.size = dataSize;
        // The leading empty entry (type 0) only marks the file as 32-bit.
        if (!(entry.type.isOrdinal && entry.type.ordinal == 0)) parsed.push_back(entry);
        at = AlignFour(at + headerSize + dataSize);
    }
    *entries = std::move(parsed);
    return true;
}

ResourceName NameFromArgument(const WCHAR* name) {
    ResourceName result;
    if (IS_INTRESOURCE(name)) {
        result.ordinal = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
        return result;
    }
    if (name[0] == u'#') {
        unsigned value = 0;
        const WCHAR* p = name + 1;
        for (; *p >= u'0' && *p <= u'9' && value <= 0xFFFF; ++p) value = value * 10 + (*p - u'0');
        if (*p == 0 && p != name + 1 && value <= 0xFFFF) {
            result.ordinal = static_cast<WORD>(value);
            return result;
        }
    }
    result.isOrdinal = false;
    for (const WCHAR* p = name; *p != 0; ++p) {
        char16_t c = *p;
        result.text.push_back((c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c);
    }
    return result;
}

bool SameName(const ResourceName& a, const ResourceName& b) {
    if (a.isOrdinal != b.isOrdinal) return false;
    return a.isOrdinal ? a.ordinal == b.ordinal : a.text == b.text;
}

}  // namespace device::resources
