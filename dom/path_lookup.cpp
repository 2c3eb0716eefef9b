// The host's path look-up: parsing a path and finding the first or every element at its end.
#include "dom/path_lookup.h"

#include "dom/doc_state.h"
#include "dom/names.h"
#include "base/text.h"

#include <cstring>
#include <string_view>

namespace kestrix::detail {

bool ParsePath(const std::wstring& path, std::vector<std::string>& steps) {
    if (path.empty()) return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = path.find(L'/', start);
        std::wstring_view step(path.data() + start, (slash == std::wstring::npos ? path.size() : slash) - start);
        if (!IsXmlName(step)) return false;
        steps.push_back(ToUtf8(step));
        if (slash == std::wstring::npos) return true;
        start = slash + 1;
    }
}

namespace {

// Names hold no NUL (ParsePath takes only XML names), so the compare needs no length of the
// node's name: most children a path walks past differ in the first bytes.
bool NameIs(pugi::xml_node n, const std::string& name) {
    return n.type() == pugi::node_element && std::strcmp(n.name(), name.c_str()) == 0;
}

// Children of ctx that a path may step to (the holder is never one of them).
template <class F>
bool ForEachStepChild(const DocState& state, pugi::xml_node ctx, const std::string& name, F&& f) {
    for (pugi::xml_node c = ctx.first_child(); c; c = c.next_sibling()) {
        if (state.IsHolder(c) || !NameIs(c, name)) continue;
        if (!f(c)) return false;
    }
    return true;
}

}  // namespace

pugi::xml_node FindFirst(const DocState& state, pugi::xml_node ctx, const std::vector<std::string>& steps,
                         std::size_t k) {
    pugi::xml_node found;
    ForEachStepChild(state, ctx, steps[k], [&](pugi::xml_node c) {
        if (k + 1 == steps.size()) {
            found = c;
            return false;
        }
        found = FindFirst(state, c, steps, k + 1);
        return !found;
    });
    return found;
}

std::vector<pugi::xml_node_struct*> FindAll(const DocState& state, pugi::xml_node ctx,
                                            const std::vector<std::string>& steps) {
    std::vector<pugi::xml_node_struct*> current{ctx.internal_object()}, next;
    for (const std::string& step : steps) {
        next.clear();
        for (pugi::xml_node_struct* n : current)
            ForEachStepChild(state, pugi::xml_node(n), step, [&](pugi::xml_node c) {
                next.push_back(c.internal_object());
                return true;
            });
        current.swap(next);
        if (current.empty()) break;
    }
    return current;
}

}  // namespace kestrix::detail
