/*
 * Decodes a dialog template from raw bytes into a DialogTemplate, reading the fields in their
 * stored order. A bounds-checked cursor holds the position and a failure flag that stays set:
 * after the first read past the limit, later reads yield zeros, so the parser reads straight on
 * and tests the flag at the end. The result is moved to the caller only after a complete parse, so
 * a failure leaves the caller's object as it was.
 */
#include "dialog_template.h"

#include <cstring>

#include "win_user.h"

namespace device::user {
namespace {

class Cursor {
  public:
    Cursor(const BYTE* data, std::size_t limit) : data_(data), limit_(limit) {}
    bool ok() const { return ok_; }
    // Rounds up to a multiple of 4 counted from the template's start, not from its address: 18
    // becomes 20, and 20 stays.
    void AlignDword() { at_ = (at_ + 3) & ~static_cast<std::size_t>(3); }
    template <class T>
    T Read() {
        T value{};
        if (!ok_ || at_ + sizeof(T) > limit_) {
            ok_ = false;
            return value;
        }
        // Copied rather than cast, because a field may lie at an offset that does not suit its
        // type.
        std::memcpy(&value, data_ + at_, sizeof(T));
        at_ += sizeof(T);
        return value;
    }
    std::u16string String() {
        std::u16string text;
        for (;;) {
            auto unit = Read<WORD>();
            // The terminating zero is consumed but not stored. A failed read also ends the loop,
            // so unterminated text cannot run on.
            if (!ok_ || unit == 0) return text;
            text.push_back(static_cast<char16_t>(unit));
        }
    }
    OrdinalOrText OrdinalOrString() {
        OrdinalOrText field;
        auto first = Read<WORD>();
        if (!ok_ || first == 0) return field;
        if (first == 0xFFFF) {
            field.isOrdinal = true;
            field.ordinal = Read<WORD>();
            return field;
        }
        // This word was consumed to test for the ordinal marker, so it goes in front of the rest
        // of the string.
        field.text.push_back(static_cast<char16_t>(first));
        field.text += String();
        return field;
    }
    void Bytes(std::size_t count, std::vector<BYTE>* out) {
        if (!ok_ || at_ + count > limit_) {
            ok_ = false;
            return;
        }
        out->assign(data_ + at_, data_ + at_ + count);
        at_ += count;
    }

  private:
    const BYTE* data_;
    std::size_t limit_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

void ReadItemTail(Cursor& in, DialogItem* item, bool extended) {
    item->windowClass = in.OrdinalOrString();
    item->title = in.OrdinalOrString();
    auto extra = in.Read<WORD>();
    // In the short form the count includes its own word.
    std::size_t bytes = extra;
    if (!extended && bytes >= 2) bytes -= 2;
    // A short-form count of 6 leaves 4 data bytes, and a count of 2 leaves none.
    if (extra != 0) in.Bytes(bytes, &item->creationData);
}

}  // namespace

bool ParseDialogTemplate(const void* data, std::size_t limit, DialogTemplate* parsed) {
    if (data == nullptr) return false;
    Cursor in(static_cast<const BYTE*>(data), limit);
    DialogTemplate t;
    auto version = in.Read<WORD>();
    auto signature = in.Read<WORD>();
    t.extended = version == 1 && signature == 0xFFFF;
    WORD count = 0;
    if (t.extended) {
        in.Read<DWORD>();  // help id
        t.exStyle = in.Read<DWORD>();
        t.style = in.Read<DWORD>();
    } else {
        // The short form has no version or signature: the two words already read are the halves of
        // its style, low word first.
        t.style = DWORD{version} | (DWORD{signature} << 16);
        t.exStyle = in.Read<DWORD>();
    }
    count = in.Read<WORD>();
    t.x = in.Read<short>();
    t.y = in.Read<short>();
    t.cx = in.Read<short>();
    t.cy = in.Read<short>();
    t.menu = in.OrdinalOrString();
    t.windowClass = in.OrdinalOrString();
    t.title = in.String();
    if (t.style & DS_SETFONT) {
        t.pointSize = in.Read<WORD>();
        if (t.extended) {
            t.weight = in.Read<WORD>();
            t.italic = in.Read<BYTE>() != 0;
            in.Read<BYTE>();  // character set
        }
        t.font = in.String();
    }
    // Testing the cursor here stops a truncated template with a large count from adding thousands
    // of empty items.
    for (WORD i = 0; i < count && in.ok(); ++i) {
        in.AlignDword();
        DialogItem item;
        if (t.extended) {
            in.Read<DWORD>();  // help id
            item.exStyle = in.Read<DWORD>();
            item.style = in.Read<DWORD>();
        } else {
            item.style = in.Read<DWORD>();
            item.exStyle = in.Read<DWORD>();
        }
        item.x = in.Read<short>();
        item.y = in.Read<short>();
        item.cx = in.Read<short>();
        item.cy = in.Read<short>();
        if (t.extended) {
            item.id = static_cast<int>(in.Read<DWORD>());
            // Matches the short form, where the signed 16-bit read already turns 0xFFFF into -1.
            if (item.id == 0xFFFF) item.id = -1;
        } else {
            item.id = in.Read<short>();
        }
        ReadItemTail(in, &item, t.extended);
        t.items.push_back(std::move(item));
    }
    if (!in.ok()) return false;
    *parsed = std::move(t);
    return true;
}

}  // namespace device::user
