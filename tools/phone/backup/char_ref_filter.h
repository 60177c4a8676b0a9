#pragma once
#include <string>
#include <string_view>

// What phones' backup programs write and a strict XML parser refuses, put
// right before the parser sees it. Those programs escape each UTF-16 code
// unit of a character outside the basic plane on its own, so an emoji comes
// as the two halves of a surrogate pair (&#55357;&#56832;); the pair becomes
// the one reference it stands for (&#128512;). A lone half, and any other
// reference to a character XML does not allow (&#0;, &#27;), becomes U+FFFD.
// Comments, CDATA sections and processing instructions pass untouched, since
// references are not references there. Line breaks are never added or
// removed, so the parser's line numbers are the file's.
namespace phone {

class CharRefFilter {
public:
    // Appends the filtered form of `bytes` to `out`. A reference cut by the
    // end of `bytes` waits for the next call.
    void feed(std::string_view bytes, std::string& out);
    // The input has ended: what still waits goes out.
    void finish(std::string& out);

private:
    enum class Context { Content, Comment, CData, Instruction };

    void process(bool final, std::string& out);
    // The bytes consumed at `at` in Content; 0 when more input must come first.
    size_t content_step(size_t at, bool final, std::string& out);
    size_t reference_step(size_t at, bool final, std::string& out);
    size_t markup_step(size_t at, bool final, std::string& out);
    size_t skip_to(std::string_view end, size_t at, bool final, std::string& out);

    std::string m_pending;
    Context m_context = Context::Content;
};

}
