/*
 * Converts frames and values to MessagePack bytes and back. A frame is an array of an operation
 * code followed by its fields, and each value travels as a [tag, payload] pair, or as bare nil
 * when null. Encoding writes through PackValue, which recurses into object arrays and
 * dictionaries. Decoding has two stages: Unpack parses the bytes under size and depth limits, then
 * Reader walks the resulting tree, checking tags, ranges, text and counts. Failures come back as
 * an empty optional with a message, and no partial result is handed out.
 */
#include <net/room/Codec.h>

#include <msgpack.hpp>

#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <set>
#include <string_view>

namespace net::room {
namespace {

using Packer = msgpack::packer<msgpack::sbuffer>;

// The packer writes whole-valued floats as integers; the tag already fixes the type, but the
// payload must stay a float on the wire, so floats are written by hand.
void PackFloat(msgpack::sbuffer& buffer, float value) {
    // Copies the bit pattern and writes it high byte first after the float32 marker 0xca. For 1.0f
    // the bits are 0x3F800000, giving ca 3f 80 00 00.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const char bytes[5] = {static_cast<char>(0xca), static_cast<char>(bits >> 24), static_cast<char>(bits >> 16),
                           static_cast<char>(bits >> 8), static_cast<char>(bits)};
    buffer.write(bytes, sizeof bytes);
}

void PackDouble(msgpack::sbuffer& buffer, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    char bytes[9] = {static_cast<char>(0xcb)};
    // The shift runs from 56 down to 0, which puts the most significant byte right after the
    // marker 0xcb, as MessagePack requires.
    for (int i = 0; i < 8; ++i) bytes[1 + i] = static_cast<char>(bits >> (56 - 8 * i));
    buffer.write(bytes, sizeof bytes);
}

// The header with the byte length must come directly before the body. The length counts bytes, not
// characters.
void PackText(Packer& packer, std::string_view text) {
    packer.pack_str(static_cast<std::uint32_t>(text.size()));
    packer.pack_str_body(text.data(), static_cast<std::uint32_t>(text.size()));
}

// The packer and the buffer are the same output: the packer writes straight into the buffer, so
// bytes written by hand land in the right order between its own.
void PackValue(msgpack::sbuffer& buffer, Packer& packer, const Value& value) {
    if (value.IsNull()) {
        packer.pack_nil();
        return;
    }
    // Announces exactly two items, the tag and the payload. Each branch below must therefore write
    // one complete payload, or whatever follows in the frame is misread.
    packer.pack_array(2);
    packer.pack_uint8(static_cast<std::uint8_t>(value.Type()));
    std::visit(
        [&buffer, &packer](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                packer.pack_nil();
            } else if constexpr (std::is_same_v<T, bool>) {
                v ? packer.pack_true() : packer.pack_false();
            } else if constexpr (std::is_same_v<T, std::uint8_t>) {
                // The packer picks the shortest integer form, so the width is lost on the wire and
                // the tag alone keeps it: an int16 and an int32 holding 5 both have the payload
                // byte 05.
                packer.pack_uint8(v);
            } else if constexpr (std::is_same_v<T, std::int16_t>) {
                packer.pack_int16(v);
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
                packer.pack_int32(v);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                packer.pack_int64(v);
            } else if constexpr (std::is_same_v<T, float>) {
                PackFloat(buffer, v);
            } else if constexpr (std::is_same_v<T, double>) {
                PackDouble(buffer, v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                PackText(packer, v);
            } else if constexpr (std::is_same_v<T, Vector3>) {
                packer.pack_array(3);
                // Components carry no tags of their own. Their order is part of the format, and
                // ReadValue reads them back in the same order.
                PackFloat(buffer, v.x);
                PackFloat(buffer, v.y);
                PackFloat(buffer, v.z);
            } else if constexpr (std::is_same_v<T, Quaternion>) {
                packer.pack_array(4);
                PackFloat(buffer, v.x);
                PackFloat(buffer, v.y);
                PackFloat(buffer, v.z);
                PackFloat(buffer, v.w);
            } else if constexpr (std::is_same_v<T, ByteArray>) {
                packer.pack_bin(static_cast<std::uint32_t>(v.size()));
                packer.pack_bin_body(reinterpret_cast<const char*>(v.data()), static_cast<std::uint32_t>(v.size()));
            } else if constexpr (std::is_same_v<T, IntArray>) {
                packer.pack_array(static_cast<std::uint32_t>(v.size()));
                // The array's tag already gives the element type, so the elements go out bare;
                // object array items, whose types may differ, are written as full tagged values.
                for (std::int32_t i : v) packer.pack_int32(i);
            } else if constexpr (std::is_same_v<T, FloatArray>) {
                packer.pack_array(static_cast<std::uint32_t>(v.size()));
                for (float f : v) PackFloat(buffer, f);
            } else if constexpr (std::is_same_v<T, TextArray>) {
                packer.pack_array(static_cast<std::uint32_t>(v.size()));
                for (const std::string& s : v) PackText(packer, s);
            } else if constexpr (std::is_same_v<T, ObjectArray>) {
                packer.pack_array(static_cast<std::uint32_t>(v.size()));
                for (const Value& item : v) PackValue(buffer, packer, item);
            } else if constexpr (std::is_same_v<T, Dictionary>) {
                packer.pack_map(static_cast<std::uint32_t>(v.size()));
                for (const auto& [key, item] : v) {
                    // Keys are bare text and only the mapped values are tagged. The entries keep
                    // the order they have in the dictionary.
                    PackText(packer, key);
                    PackValue(buffer, packer, item);
                }
            }
        },
        value.Raw());
}

// Checks each sequence by its lead byte, its continuation bytes and the code point they form.
// Empty text is valid.
bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t code = 0;
        // The lead byte's high bits give the number of continuation bytes, and its low bits start
        // the code point. A stray continuation byte such as 0x80 matches none of the patterns and
        // is rejected.
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at i + extra, so that index must lie inside the text.
        // This rejects a sequence cut off at the end before the loop reads it.
        if (i + extra >= text.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits. For E2 82 AC the code goes from 0x02 to 0x82
            // to 0x20AC.
            code = (code << 6) | (next & 0x3F);
        }
        // overlong forms, surrogates and values past the last code point are not UTF-8
        if ((extra == 1 && code < 0x80) || (extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000) ||
            code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        // Steps over the lead byte and its continuation bytes to the next sequence.
        i += extra + 1;
    }
    return true;
}

/// Walks an unpacked MessagePack tree into values, checking every bound on the way.
class Reader {
public:
    // Keeps a reference, so the limits must outlive the reader.
    explicit Reader(const DecodeLimits& limits) : limits_(limits) {}

    // Turns one node into a value and calls itself for the items of object arrays and
    // dictionaries. Top-level values start at depth 1. When it returns false, the reason is in
    // Error().
    bool ReadValue(const msgpack::object& o, std::size_t depth, Value& out) {
        // Nil has no tag and nests nothing, so it is accepted before the depth and pair checks.
        if (o.type == msgpack::type::NIL) {
            out = Value();
            return true;
        }
        // With a maximum depth of 2, an object array inside another is accepted, but a non-null
        // item of the inner one is at depth 3 and fails.
        if (depth > limits_.maxDepth) return Fail("nesting deeper than " + std::to_string(limits_.maxDepth));
        if (o.type != msgpack::type::ARRAY || o.via.array.size != 2) return Fail("a value is not [tag, payload]");
        const msgpack::object& tagObject = o.via.array.ptr[0];
        const msgpack::object& p = o.via.array.ptr[1];
        // The tag is limited to 1 through 16 before the cast, so a larger number cannot be
        // narrowed into a tag that looks valid.
        if (tagObject.type != msgpack::type::POSITIVE_INTEGER || tagObject.via.u64 > 16 || tagObject.via.u64 == 0) {
            return Fail("unknown value tag");
        }
        const auto tag = static_cast<ValueType>(tagObject.via.u64);
        switch (tag) {
            case ValueType::Null:
                return Fail("null must travel as nil");
            case ValueType::Bool:
                if (p.type != msgpack::type::BOOLEAN) return Mismatch(tag);
                out = Value(p.via.boolean);
                return true;
            case ValueType::Byte: {
                std::int64_t v = 0;
                // The range comes from the tag and not from the wire width: 255 passes and 256 is
                // a mismatch, so the cast below loses nothing.
                if (!ReadInt(p, 0, 255, v)) return Mismatch(tag);
                out = Value(static_cast<std::uint8_t>(v));
                return true;
            }
            case ValueType::Int16: {
                std::int64_t v = 0;
                if (!ReadInt(p, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max(), v)) {
                    return Mismatch(tag);
                }
                out = Value(static_cast<std::int16_t>(v));
                return true;
            }
            case ValueType::Int32: {
                std::int32_t v = 0;
                if (!ReadInt32(p, v)) return Mismatch(tag);
                out = Value(v);
                return true;
            }
            case ValueType::Int64: {
                std::int64_t v = 0;
                // The range matters even at full width, because MessagePack can carry unsigned
                // values above the int64 maximum.
                if (!ReadInt(p, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), v)) {
                    return Mismatch(tag);
                }
                out = Value(v);
                return true;
            }
            case ValueType::Float: {
                float v = 0;
                if (!ReadFloat(p, v)) return Mismatch(tag);
                out = Value(v);
                return true;
            }
            case ValueType::Double:
                if (p.type != msgpack::type::FLOAT64 && p.type != msgpack::type::FLOAT32) return Mismatch(tag);
                // The library stores a float32 widened to double in the same field, so one read
                // serves both wire types.
                out = Value(p.via.f64);
                return true;
            case ValueType::Text: {
                std::string text;
                // ReadText has already recorded a precise reason, so this returns without calling
                // Mismatch.
                if (!ReadText(p, text)) return false;
                out = Value(std::move(text));
                return true;
            }
            case ValueType::Vector3: {
                if (p.type != msgpack::type::ARRAY || p.via.array.size != 3) return Mismatch(tag);
                Vector3 v;
                if (!ReadFloat(p.via.array.ptr[0], v.x) || !ReadFloat(p.via.array.ptr[1], v.y) ||
                    !ReadFloat(p.via.array.ptr[2], v.z)) {
                    return Mismatch(tag);
                }
                out = Value(v);
                return true;
            }
            case ValueType::Quaternion: {
                if (p.type != msgpack::type::ARRAY || p.via.array.size != 4) return Mismatch(tag);
                Quaternion q;
                if (!ReadFloat(p.via.array.ptr[0], q.x) || !ReadFloat(p.via.array.ptr[1], q.y) ||
                    !ReadFloat(p.via.array.ptr[2], q.z) || !ReadFloat(p.via.array.ptr[3], q.w)) {
                    return Mismatch(tag);
                }
                out = Value(q);
                return true;
            }
            case ValueType::ByteArray: {
                if (p.type != msgpack::type::BIN) return Mismatch(tag);
                // The element limit applies to bytes here, so a byte array longer than maxElements
                // is refused.
                if (!CountElements(p.via.bin.size)) return false;
                const auto* begin = reinterpret_cast<const std::uint8_t*>(p.via.bin.ptr);
                out = Value(ByteArray(begin, begin + p.via.bin.size));
                return true;
            }
            case ValueType::IntArray: {
                if (p.type != msgpack::type::ARRAY) return Mismatch(tag);
                // Checked before the vector is created, so the announced count cannot cause an
                // allocation above the limit. The other array and dictionary cases follow the same
                // order.
                if (!CountElements(p.via.array.size)) return false;
                IntArray ints(p.via.array.size);
                for (std::size_t i = 0; i < ints.size(); ++i) {
                    if (!ReadInt32(p.via.array.ptr[i], ints[i])) return Mismatch(tag);
                }
                out = Value(std::move(ints));
                return true;
            }
            case ValueType::FloatArray: {
                if (p.type != msgpack::type::ARRAY) return Mismatch(tag);
                if (!CountElements(p.via.array.size)) return false;
                FloatArray floats(p.via.array.size);
                for (std::size_t i = 0; i < floats.size(); ++i) {
                    if (!ReadFloat(p.via.array.ptr[i], floats[i])) return Mismatch(tag);
                }
                out = Value(std::move(floats));
                return true;
            }
            case ValueType::TextArray: {
                if (p.type != msgpack::type::ARRAY) return Mismatch(tag);
                if (!CountElements(p.via.array.size)) return false;
                TextArray texts(p.via.array.size);
                for (std::size_t i = 0; i < texts.size(); ++i) {
                    if (!ReadText(p.via.array.ptr[i], texts[i])) return false;
                }
                out = Value(std::move(texts));
                return true;
            }
            case ValueType::ObjectArray: {
                if (p.type != msgpack::type::ARRAY) return Mismatch(tag);
                if (!CountElements(p.via.array.size)) return false;
                ObjectArray items(p.via.array.size);
                for (std::size_t i = 0; i < items.size(); ++i) {
                    // Each item is one level deeper. The first bad item ends the walk, and out
                    // keeps its earlier content because it is assigned last.
                    if (!ReadValue(p.via.array.ptr[i], depth + 1, items[i])) return false;
                }
                out = Value(std::move(items));
                return true;
            }
            case ValueType::Dictionary: {
                if (p.type != msgpack::type::MAP) return Mismatch(tag);
                if (!CountElements(p.via.map.size)) return false;
                Dictionary entries(p.via.map.size);
                // Holds views into the key strings in entries, which avoids copying them. The
                // views are used just while entries is neither resized nor moved.
                std::set<std::string_view> seen;
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    if (!ReadText(p.via.map.ptr[i].key, entries[i].first)) return false;
                    if (!ReadValue(p.via.map.ptr[i].val, depth + 1, entries[i].second)) return false;
                }
                for (const auto& entry : entries) {
                    // A failed insert means the key came earlier. Dictionary is a sequence of
                    // pairs and would otherwise hold both.
                    if (!seen.insert(entry.first).second) return Fail("duplicate dictionary key");
                }
                out = Value(std::move(entries));
                return true;
            }
        }
        return Fail("unknown value tag");
    }

    [[nodiscard]] const std::string& Error() const noexcept { return error_; }
    bool Fail(std::string what) {
        // Keeps the first message, which is the one closest to the cause, and returns false so
        // that callers can write return Fail(...).
        if (error_.empty()) error_ = std::move(what);
        return false;
    }

private:
    bool Mismatch(ValueType tag) { return Fail("payload does not match its tag " + std::string(ValueTypeName(tag))); }

    bool CountElements(std::size_t count) {
        // The limit itself is allowed: with maxElements at 100, 100 elements pass and 101 fail.
        if (count > limits_.maxElements) return Fail("more than " + std::to_string(limits_.maxElements) + " elements");
        return true;
    }

    // Accepts an integer of any wire width whose value lies between low and high, both included.
    // On false, out may already have been written, so callers must not use it.
    static bool ReadInt(const msgpack::object& o, std::int64_t low, std::int64_t high, std::int64_t& out) {
        if (o.type == msgpack::type::POSITIVE_INTEGER) {
            // Compared as unsigned, before the cast, so a value above the int64 range cannot wrap
            // to a negative number. This relies on high not being negative, which holds for the
            // ranges passed here.
            if (o.via.u64 > static_cast<std::uint64_t>(high)) return false;
            out = static_cast<std::int64_t>(o.via.u64);
            return out >= low;
        }
        if (o.type == msgpack::type::NEGATIVE_INTEGER) {
            out = o.via.i64;
            return out >= low && out <= high;
        }
        return false;
    }

    static bool ReadInt32(const msgpack::object& o, std::int32_t& out) {
        std::int64_t v = 0;
        if (!ReadInt(o, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), v)) {
            return false;
        }
        out = static_cast<std::int32_t>(v);
        return true;
    }

    static bool ReadFloat(const msgpack::object& o, float& out) {
        // Integers are refused even when they are whole-number equivalents, which is why the
        // encoder must keep floats in a float form.
        if (o.type != msgpack::type::FLOAT32 && o.type != msgpack::type::FLOAT64) return false;
        const double d = o.via.f64;
        // a double outside float's range would become infinite; infinities and NaN sent as such pass
        if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return false;
        out = static_cast<float>(d);
        return true;
    }

    bool ReadText(const msgpack::object& o, std::string& out) {
        if (o.type != msgpack::type::STR) return Fail("expected text");
        // The length is checked first, so overlong text is refused without scanning or copying it.
        if (o.via.str.size > limits_.maxTextBytes) return Fail("text longer than " + std::to_string(limits_.maxTextBytes));
        std::string_view text(o.via.str.ptr, o.via.str.size);
        if (!IsValidUtf8(text)) return Fail("text is not UTF-8");
        out.assign(text);
        return true;
    }

    const DecodeLimits& limits_;
    std::string error_;
};

// Parses the bytes into a tree owned by handle, which must stay alive for as long as the tree is
// read. Exactly one MessagePack object has to fill the whole input.
bool Unpack(base::ByteView bytes, const DecodeLimits& limits, msgpack::object_handle& handle, std::string& error) {
    if (bytes.empty()) {
        error = "empty frame";
        return false;
    }
    if (bytes.size() > limits.maxFrameBytes) {
        error = "frame of " + std::to_string(bytes.size()) + " bytes is over the limit of " +
                std::to_string(limits.maxFrameBytes);
        return false;
    }
    // One more than the element limit, because the outer array of a frame also holds the operation
    // code: with a limit of 100, a full frame has 101 items. The exact count is checked later.
    const std::size_t elements = limits.maxElements + 1;
    // each value adds two levels (the [tag, payload] pair and its payload), plus the frame itself
    const msgpack::unpack_limit unpackLimit(elements, elements, limits.maxTextBytes, limits.maxFrameBytes, 0,
                                            limits.maxDepth * 2 + 4);
    try {
        std::size_t offset = 0;
        handle = msgpack::unpack(reinterpret_cast<const char*>(bytes.data()), bytes.size(), offset, nullptr, nullptr,
                                 unpackLimit);
        // The parser stops after one complete object and leaves its end in offset, so leftover
        // bytes must be detected here.
        if (offset != bytes.size()) {
            error = "trailing bytes after the frame";
            return false;
        }
    } catch (const std::exception& e) {
        // The library throws for truncated or malformed input and for exceeded parse limits; all
        // of these become an ordinary error message.
        error = std::string("not valid MessagePack: ") + e.what();
        return false;
    }
    return true;
}

}  // namespace

base::Bytes EncodeFrame(const Frame& frame) {
    msgpack::sbuffer buffer;
    Packer packer(&buffer);
    // The extra item is the operation code, so a frame with two fields is an array of three.
    packer.pack_array(static_cast<std::uint32_t>(frame.fields.size() + 1));
    packer.pack_uint16(frame.op);
    for (const Value& field : frame.fields) PackValue(buffer, packer, field);
    const auto* begin = reinterpret_cast<const std::uint8_t*>(buffer.data());
    return base::Bytes(begin, begin + buffer.size());
}

// The error pointer may be null when the caller does not want the reason, and its target is left
// alone on success.
std::optional<Frame> DecodeFrame(base::ByteView bytes, const DecodeLimits& limits, std::string* error) {
    std::string problem;
    msgpack::object_handle handle;
    if (!Unpack(bytes, limits, handle, problem)) {
        if (error != nullptr) *error = problem;
        return std::nullopt;
    }
    const msgpack::object& root = handle.get();
    Reader reader(limits);
    Frame frame;
    bool ok = true;
    if (root.type != msgpack::type::ARRAY || root.via.array.size == 0) {
        // Going through Fail keeps structural errors in the same place as errors from ReadValue,
        // so a single exit below reports both.
        ok = reader.Fail("a frame is not [op, field...]");
    } else if (root.via.array.ptr[0].type != msgpack::type::POSITIVE_INTEGER || root.via.array.ptr[0].via.u64 > 0xFFFF) {
        ok = reader.Fail("bad operation code");
    } else if (root.via.array.size - 1 > limits.maxElements) {
        ok = reader.Fail("too many fields");
    } else {
        // The code was checked against 0xFFFF above, so the cast keeps its value.
        frame.op = static_cast<std::uint16_t>(root.via.array.ptr[0].via.u64);
        frame.fields.resize(root.via.array.size - 1);
        for (std::size_t i = 0; ok && i < frame.fields.size(); ++i) {
            // Field i is at position i + 1, after the operation code. The loop stops at the first
            // field that fails.
            ok = reader.ReadValue(root.via.array.ptr[i + 1], 1, frame.fields[i]);
        }
    }
    if (!ok) {
        if (error != nullptr) *error = reader.Error();
        return std::nullopt;
    }
    return frame;
}

// Writes a lone value with no frame around it, in the same form it would have as a frame field;
// DecodeValue reads it back.
base::Bytes EncodeValue(const Value& value) {
    msgpack::sbuffer buffer;
    Packer packer(&buffer);
    PackValue(buffer, packer, value);
    const auto* begin = reinterpret_cast<const std::uint8_t*>(buffer.data());
    return base::Bytes(begin, begin + buffer.size());
}

// Applies the same limits as DecodeFrame, including maxFrameBytes for the whole input, and
// likewise accepts a null error pointer.
std::optional<Value> DecodeValue(base::ByteView bytes, const DecodeLimits& limits, std::string* error) {
    std::string problem;
    msgpack::object_handle handle;
    if (!Unpack(bytes, limits, handle, problem)) {
        if (error != nullptr) *error = problem;
        return std::nullopt;
    }
    Reader reader(limits);
    Value value;
    // Starts at depth 1 as a frame field does, so a value is allowed the same nesting on its own
    // as inside a frame.
    if (!reader.ReadValue(handle.get(), 1, value)) {
        if (error != nullptr) *error = reader.Error();
        return std::nullopt;
    }
    return value;
}

}  // namespace net::room
