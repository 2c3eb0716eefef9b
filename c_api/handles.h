// What stands behind the C interface's handles, and the one guard every kx_ call runs in:
// it catches every exception at the border and keeps the thread's last failure.
#pragma once

#include <kestrix/c_api.h>

#include <kestrix/folio.h>
#include <kestrix/lists.h>
#include <kestrix/selection.h>
#include <kestrix/titleblock.h>

#include <deque>
#include <unordered_map>
#include <memory>
#include <string>
#include <utility>

namespace kestrix::capi {
struct Root;
}

struct kx_record {
    int type = 0;
    void* object = nullptr;
    // The handle that lent this one (none for a root), and its generation when it did.
    kx_record* parent = nullptr;
    unsigned parentGeneration = 0;
    // Goes up whenever what this record holds may have moved (a read, an array changed length),
    // so that every handle lent below it turns stale.
    unsigned generation = 0;
    kestrix::capi::Root* root = nullptr;
};

namespace kestrix::capi {

// A root record: owns its object and every handle lent below it, until kx_record_free.
struct Root {
    kx_record self;
    std::shared_ptr<void> owned;
    std::deque<kx_record> lent;
    struct KeyHash {
        std::size_t operator()(const std::pair<const void*, int>& k) const noexcept {
            return std::hash<const void*>()(k.first) ^ (static_cast<std::size_t>(k.second) << 1);
        }
    };
    // Hashed: a folio of thousands of drawings lends hundreds of thousands of handles.
    std::unordered_map<std::pair<const void*, int>, kx_record*, KeyHash> byObject;
};

template <class T>
kx_record* NewRoot(int type) {
    auto root = std::make_unique<Root>();
    auto object = std::make_shared<T>();
    root->self.type = type;
    root->self.object = object.get();
    root->self.root = root.get();
    root->owned = std::move(object);
    return &root.release()->self;
}

// True while no array above h changed length and nothing above it was read again.
bool Current(const kx_record* h);

// The handle for object (a record of type type held by parent), made once and lent again while current.
kx_record* Lend(kx_record* parent, void* object, int type);

// Every handle lent below h turns stale.
inline void Moved(kx_record* h) { ++h->generation; }

// The thread's failure record.
void ClearError();
int Fail(int cause, const std::string& message);
// Takes the cause the library recorded for the thread's last file call.
void TakeLibraryCause();

// The object of h when h is a current handle of type type; else nullptr, the cause recorded.
void* Need(const kx_record* h, int type);
template <class T>
T* Need(const kx_record* h, int type) {
    return static_cast<T*>(Need(h, type));
}

// UTF-8 in and out. In: false (the cause recorded) for NULL or text that is not UTF-8.
bool In(const char* utf8, std::wstring& out, bool nullIsEmpty = false);
// The thread's text for handing out, valid until its next call.
const char* Out(const std::wstring& text, size_t* length = nullptr);
// The thread's buffer of many NUL-terminated texts, for handing out one after another.
class Texts {
public:
    Texts();
    // Appends text and its NUL; false (the cause recorded) when it holds a NUL of its own.
    bool Add(const std::wstring& text);
    void AddNumber(long long n);
    void AddReal(double value);
    // Hands the buffer out as Out does.
    const char* Out(size_t* length) const;

private:
    std::string& buffer_;
};
// Appends every field of object, a record of type type, in table order: 1, or KX_ERROR (the
// cause recorded).
int AddValues(Texts& texts, int type, const void* object);

// The exception being handled, as the thread's cause: KX_ERROR.
int CatchCurrent() noexcept;

// Runs body, turning any exception into a cause; KX_ERROR then.
template <class Body>
int Guard(Body&& body) noexcept {
    ClearError();
    try {
        return body();
    } catch (...) {
        return CatchCurrent();
    }
}

}  // namespace kestrix::capi
