#include "index/xml_element.h"

#include <array>
#include <cstdint>
#include <typeinfo>
#include <utility>

#include "base/convert.h"
#include "base/progress.h"
#include "platform/os_text.h"

Xml_Attribute::Xml_Attribute(const wchar_t* name, const wchar_t* val) : name_(name), value_(val) {}

bool Xml_Attribute::SetAttribute(const wstring& name, const wstring& val) {
  name_ = name;
  value_ = val;
  return true;
}

bool Xml_Attribute::SetAttribute(const wchar_t* name, const wchar_t* val) {
  name_ = name;
  value_ = val;
  return true;
}

wstring Xml_Attribute::GetName() const { return name_; }

wstring Xml_Attribute::GetValue() const { return value_; }

namespace {

// A stored child or attribute is always of the base class itself (they are
// held by value), so only the element written first can be of a derived one.
bool IsPlain(const Xml_E& e) { return typeid(e) == typeid(Xml_E); }

const wchar_t kCommentName[] = L"---";

// C0 controls but tab, line feed and carriage return, DEL and the C1
// controls. A kept page may be shown on a terminal, where ESC or BEL from a
// file or request name would act; no page needs them.
bool IsControl(wchar_t c) {
  const auto cp = static_cast<std::uint32_t>(c);
  return (cp < 0x20 && c != L'\t' && c != L'\n' && c != L'\r') || (cp >= 0x7F && cp <= 0x9F);
}

constexpr wchar_t kReplacement[] = L"\uFFFD";

// What goes out for one character of text: a reference, the replacement
// character, or null for the character itself. Comment text is not escaped
// (SetComment has broken up every "--"), only kept free of controls.
enum class Written { Text, AttributeValue, Comment };

const wchar_t* Replacement(wchar_t c, Written where) {
  if (IsControl(c)) return kReplacement;
  if (where == Written::Comment) return nullptr;
  switch (c) {
    case L'&': return L"&amp;";
    case L'<': return L"&lt;";
    case L'>': return L"&gt;";
    case L'"': return where == Written::AttributeValue ? L"&quot;" : nullptr;
    default: return nullptr;
  }
}

// Where the writer puts markup: a wide text, or the UTF-8 bytes of one.
class Utf8Out {
 public:
  void operator+=(wchar_t c) { platform::OsText_AppendUtf8(bytes_, static_cast<std::uint32_t>(c)); }
  void operator+=(const wchar_t* text) {
    for (; *text != L'\0'; ++text) *this += *text;
  }
  void operator+=(const wstring& text) { append(text, 0, text.size()); }
  // The markup around every piece of text is ASCII, so a surrogate pair is
  // never split between two calls.
  void append(const wstring& text, std::size_t pos, std::size_t count) {
    const std::size_t end = count == wstring::npos || count > text.size() - pos ? text.size() : pos + count;
    for (std::size_t i = pos; i < end;)
      platform::OsText_AppendUtf8(bytes_, platform::OsText_NextCodePoint(text.data(), end, i));
  }
  std::size_t size() const { return bytes_.size(); }
  void resize(std::size_t n) { bytes_.resize(n); }
  string Take() { return std::move(bytes_); }

 private:
  string bytes_;
};

// Appends `text` with the characters above replaced; the runs between them
// go in whole.
template <class Out>
void AppendWritten(Out& out, const wstring& text, Written where) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t* ref = Replacement(text[i], where);
    if (ref == nullptr) continue;
    out.append(text, run, i - run);
    out += ref;
    run = i + 1;
  }
  out.append(text, run, wstring::npos);
}

template <class Out>
void AppendEscaped(Out& out, const wstring& text, XmlEscape where) {
  AppendWritten(out, text, where == XmlEscape::AttributeValue ? Written::AttributeValue : Written::Text);
}

}  // namespace

void Xml_AppendEscapedBytes(string& out, std::string_view bytes, XmlEscape where) {
  const Written written = where == XmlEscape::AttributeValue ? Written::AttributeValue : Written::Text;
  // The ASCII characters that go out as they are, read off Replacement once.
  using Plain = std::array<bool, 128>;
  const auto plainFor = [](Written w) {
    Plain plain{};
    for (std::size_t b = 0; b < plain.size(); ++b)
      plain[b] = Replacement(static_cast<wchar_t>(b), w) == nullptr;
    return plain;
  };
  static const Plain plainText = plainFor(Written::Text);
  static const Plain plainValue = plainFor(Written::AttributeValue);
  const Plain& plain = written == Written::Text ? plainText : plainValue;
  std::size_t run = 0;  // the start of the bytes that go out as they are
  std::size_t i = 0;
  while (i < bytes.size()) {
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80 &&
           plain[static_cast<unsigned char>(bytes[i])]) {
      ++i;
    }
    if (i == bytes.size()) break;
    const auto b = static_cast<unsigned char>(bytes[i]);
    std::uint32_t cp = b;
    std::size_t len = 1;
    if (b >= 0x80) {
      len = platform::OsText_DecodeOne(bytes.substr(i), cp);
      if (len == 0) {
        // A byte that is no UTF-8 is read as U+FFFD, or carried as a
        // surrogate, which the writer writes as U+FFFD.
        cp = 0xFFFD;
        len = 1;
        out.append(bytes, run, i - run);
        platform::OsText_AppendUtf8(out, cp);
        run = i + len;
        i += len;
        continue;
      }
    }
    // Only characters below U+00A0 are ever replaced (a wider one would not
    // fit a 16-bit wchar_t).
    const wchar_t* ref = cp < 0xA0 ? Replacement(static_cast<wchar_t>(cp), written) : nullptr;
    if (ref != nullptr) {
      out.append(bytes, run, i - run);
      for (; *ref != L'\0'; ++ref) platform::OsText_AppendUtf8(out, static_cast<std::uint32_t>(*ref));
      run = i + len;
    }
    i += len;
  }
  out.append(bytes, run, string::npos);
}

wstring Xml_Escape(const wstring& text, XmlEscape where) {
  wstring out;
  out.reserve(text.size());
  AppendEscaped(out, text, where);
  return out;
}

Xml_E::Xml_E(const wchar_t* name) : name_(name) {}

bool Xml_E::Clear() {
  name_.clear();
  text_.clear();
  attributes_.clear();
  children_.clear();
  return true;
}

bool Xml_E::IsEmpty() const {
  return name_.empty() && text_.empty() && attributes_.empty() && children_.empty();
}

bool Xml_E::SetName(const wstring& name) {
  name_ = name;
  return true;
}

bool Xml_E::SetName(const wchar_t* name) {
  name_ = name;
  return true;
}

bool Xml_E::SetText(const wstring& text) {
  text_ = text;
  return true;
}

bool Xml_E::SetText(const wchar_t* text) {
  text_ = text;
  return true;
}

bool Xml_E::SetComment(const wchar_t* cmt) {
  SetName(kCommentName);
  wstring text = L"\t" + wstring(cmt) + L"\t";
  // A run of hyphens keeps every other one: "---" becomes "-", tab, "-".
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t i = text.find(L"--", pos);
    if (i == wstring::npos) break;
    text[i + 1] = L'\t';
    pos = i + 1;
  }
  return SetText(text);
}

bool Xml_E::SetComment(const wstring& cmt) { return SetComment(cmt.c_str()); }

bool Xml_E::AddAttribute(const wchar_t* attN, const wchar_t* value) {
  attributes_.emplace_back(attN, value);
  return true;
}

bool Xml_E::AddAttribute(const wstring& attN, const wstring& value) {
  return AddAttribute(attN.c_str(), value.c_str());
}

wstring Xml_E::GetName() const { return name_; }

wstring Xml_E::GetText() const { return text_; }

bool Xml_E::IsComment() const { return GetName() == kCommentName; }

std::int32_t Xml_E::GetAttributeCount() const { return static_cast<std::int32_t>(attributes_.size()); }

wstring Xml_E::GetAttribute(const wchar_t* attrName) const {
  for (const Xml_Attribute& a : attributes_) {
    if (a.GetName() == attrName) return a.GetValue();
  }
  return wstring();
}

wstring Xml_E::GetAttribute(const wstring& attrName) const { return GetAttribute(attrName.c_str()); }

Xml_Attribute Xml_E::GetAttribute(std::int32_t index) const {
  if (index < 0 || index >= GetAttributeCount()) return Xml_Attribute();
  return attributes_[static_cast<std::size_t>(index)];
}

bool Xml_E::AddChild(const Xml_E& ch) {
  if (!ch.GetName().empty()) {
    children_.push_back(ch);
    return true;
  }
  // An unnamed element is a group: its children come in its place.
  for (std::int32_t i = 0; i < ch.GetChildCount(); ++i) AddChild(ch.GetChild(i));
  return true;
}

bool Xml_E::AddChild(Xml_E&& ch) {
  if (!IsPlain(*this) || !IsPlain(ch) || &ch == this) return AddChild(static_cast<const Xml_E&>(ch));
  if (!ch.name_.empty()) {
    children_.push_back(std::move(ch));
    return true;
  }
  for (Xml_E& grandchild : ch.children_) AddChild(std::move(grandchild));
  return true;
}

std::int32_t Xml_E::GetChildCount() const { return static_cast<std::int32_t>(children_.size()); }

Xml_E Xml_E::GetChild(std::int32_t index) const {
  if (index < 0 || index >= GetChildCount()) return Xml_E(L"");
  return children_[static_cast<std::size_t>(index)];
}

Xml_E Xml_E::GetChildElement(const wchar_t* name) const {
  const std::int32_t count = GetChildCount();
  MessageCon progress(L"Xml_E::GetElement ...", static_cast<std::uint32_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    progress.SetBarInc();
    const Xml_E found = GetChild(i).GetElement(name);
    if (found.GetName() == name) {
      progress.Reset();
      return found;
    }
  }
  progress.Reset();
  return Xml_E(L"");
}

Xml_E Xml_E::GetChildElement(const wstring& name) const { return GetChildElement(name.c_str()); }

Xml_E Xml_E::GetElement(const wchar_t* name) const {
  if (GetName() == name) return *this;
  return GetChildElement(name);
}

Xml_E Xml_E::GetElement(const wstring& name) const { return GetElement(name.c_str()); }

wstring Xml_E::Child_ToText() const {
  wstring out;
  AppendChildrenTo(out);
  return out;
}

wstring Xml_E::ToText() const {
  wstring out;
  AppendTo(out);
  return out;
}

string Xml_E::ToUTF8() const {
  // A derived element may write itself otherwise: only its own slot knows.
  if (!IsPlain(*this)) {
    const wstring text = ToText();
    return ws_To_UTF8(text.c_str(), static_cast<std::int32_t>(text.size()));
  }
  Utf8Out out;
  AppendTo(out);
  return out.Take();
}

// The children's markup joined by single tabs, as String_Join joins the
// texts (with its progress display for long lists).
template <class Out>
void Xml_E::AppendChildrenTo(Out& out) const {
  const std::int32_t count = GetChildCount();
  if (count == 0) return;
  MessageCon progress(L"::String_Join ...", static_cast<std::uint32_t>(count));
  const bool plain = IsPlain(*this);
  for (std::int32_t i = 0; i < count; ++i) {
    progress.SetBarInc();
    if (i > 0) out += L'\t';
    if (plain) {
      children_[static_cast<std::size_t>(i)].AppendTo(out);
    } else {
      GetChild(i).AppendTo(out);
    }
  }
}

template <class Out>
void Xml_E::AppendTo(Out& out) const {
  // An element of this very class has no slot overridden: its fields are
  // what the slots would return, so they are read in place. Any other
  // element is read through its slots, ToText included.
  const bool plain = IsPlain(*this);
  wstring nameCopy;
  wstring textCopy;
  const wstring& name = plain ? name_ : (nameCopy = GetName());
  const wstring& text = plain ? text_ : (textCopy = GetText());
  if (name.empty() && text.empty()) {
    if (plain) {
      AppendChildrenTo(out);
    } else {
      out += Child_ToText();
    }
    return;
  }
  if (name.empty()) {
    AppendEscaped(out, text, XmlEscape::Text);
    return;
  }
  if (plain ? name == kCommentName : IsComment()) {
    out += L"<!--";
    AppendWritten(out, text, Written::Comment);
    out += L"-->";
    if (GetChildCount() > 0) {
      out += L"\r\n<!--";
      if (plain) {
        AppendChildrenTo(out);
      } else {
        out += Child_ToText();
      }
      out += L"-->";
    }
    return;
  }
  out += L'<';
  out += name;
  out += L'\t';
  const std::int32_t attributeCount = GetAttributeCount();
  Xml_Attribute attributeCopy;
  for (std::int32_t i = 0; i < attributeCount; ++i) {
    // A returned attribute is a plain copy, so its fields are its slots.
    const Xml_Attribute& a = plain ? attributes_[static_cast<std::size_t>(i)] : (attributeCopy = GetAttribute(i));
    out += a.name_;
    out += L"=\"";
    AppendEscaped(out, a.value_, XmlEscape::AttributeValue);
    out += L"\"\t";
  }
  const bool wroteText = !text.empty();
  if (wroteText) {
    out += L'>';
    AppendEscaped(out, text, XmlEscape::Text);
  }
  // The children go straight after their opening; should they come to no
  // text at all, the element is written as one without children.
  const std::size_t beforeChildren = out.size();
  if (!wroteText) out += L'>';
  out += L"\t\t";
  const std::size_t childrenAt = out.size();
  if (plain) {
    AppendChildrenTo(out);
  } else {
    out += Child_ToText();
  }
  if (out.size() > childrenAt) {
    out += L"\t</";
    out += name;
    out += L'>';
    return;
  }
  out.resize(beforeChildren);
  if (wroteText) {
    out += L"</";
    out += name;
    out += L'>';
  } else {
    out += L"/>";
  }
}
