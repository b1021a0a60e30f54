#include "core/generation/NewsFeed.h"

#include <vector>

#include "core/generation/SiteModel.h"
#include "core/text/Cp1252.h"
#include "core/text/Italics.h"
#include "core/text/PercentEncode.h"

namespace zib {

namespace {

// The bytes a text needs escaped for: the five of XML's markup and the controls.
bool NeedsEscape(unsigned char c) {
    return c < 0x20 || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'';
}

// `text` (Windows-1252) as XML character data or attribute value, into `out` (emptied first).
// The bytes outside ASCII stay: the writer turns them into character references.
void Escape(std::string_view text, std::string& out) {
    out.clear();
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!NeedsEscape(c)) continue;
        out.append(text.substr(from, i - from));
        from = i + 1;
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:  // a control character: XML 1.0 holds none of them, even as a reference
                out += "&#65533;";
        }
    }
    out.append(text.substr(from));
}

// A text of the catalogue as a reader sees it (without its italic tags), escaped.
void ReaderText(std::string_view text, std::string& scratch, std::string& out) {
    if (text.find('<') != std::string_view::npos) {
        scratch = WithoutItalicTags(text);
        text = scratch;
    }
    Escape(text, out);
}

bool AnyToEscape(std::string_view text) {
    for (const char ch : text)
        if (NeedsEscape(static_cast<unsigned char>(ch))) return true;
    return false;
}

// Whether a file name is the same percent-encoded: letters, digits and "-._~" only.
bool Unreserved(std::string_view name) {
    for (const char ch : name)
        if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
              ch == '-' || ch == '.' || ch == '_' || ch == '~'))
            return false;
    return true;
}

// The host of the public address (for the entries' tag URIs): before its path and port.
std::string_view Host(std::string_view publicAddress) {
    publicAddress = publicAddress.substr(0, publicAddress.find('/'));
    return publicAddress.substr(0, publicAddress.find(':'));
}

}  // namespace

std::string PublicUrl(std::string_view publicAddress, std::string_view path) {
    std::string url = "http://";
    url += publicAddress;
    if (url.back() != '/') url += '/';
    url += path;
    return url;
}

void WriteNewsFeed(TextWriter& out, const NewsFeed& feed) {
    out.UseCharacterReferences(true);
    std::string scratch, text;
    // The address is ASCII, but may hold "&" and "'" (RFC 3986 allows them in a path).
    auto url = [&](std::string_view path) {
        Escape(PublicUrl(feed.publicAddress, path), text);
        return text;
    };
    const std::string newsPage = url("nouveautes.html");
    const std::string sounds = url("sons/");
    Escape(Host(feed.publicAddress), text);
    const std::string tag = "tag:" + text + ",";

    // Each author's name, escaped once.
    std::vector<std::string> authors(feed.authorNames.size());
    for (std::size_t i = 0; i < authors.size(); ++i)
        ReaderText(feed.authorNames[i], scratch, authors[i]);

    Rfc3339Formatter stamps;
    out.Line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    out.Line("<feed xmlns=\"http://www.w3.org/2005/Atom\" xml:lang=\"fr\">");
    out.Line("  <title>Les zibulons de l'Info - Les nouveaut\xE9s</title>");
    out.Line("  <link rel=\"alternate\" type=\"text/html\" href=\"", newsPage, "\"/>");
    const std::string self = url(kNewsFeedName);
    out.Line("  <link rel=\"self\" type=\"application/atom+xml\" href=\"", self, "\"/>");
    out.Line("  <id>", self, "</id>");
    out.Line("  <updated>",
             stamps.Format(feed.clips.empty() ? feed.updatedWhenEmpty : feed.clips[0].DateAjout),
             "</updated>");

    // Many entries: the pieces known to be ASCII skip the writer's look for other bytes.
    auto ascii = [&](std::string_view piece) { out.PutText(piece, true); };
    std::string encoded;
    for (const FeedClip& clip : feed.clips) {
        ascii("  <entry>\r\n    <title>");
        if (clip.description.find('<') == std::string_view::npos &&
            !AnyToEscape(clip.description)) {
            out.Put(clip.description);
        } else {
            ReaderText(clip.description, scratch, text);
            out.Put(text);
        }
        ascii("</title>\r\n    <link href=\"");
        // The name as the pages' links give it: percent-encoded, which leaves nothing to
        // escape.
        std::string_view name = clip.fileName;
        if (!Unreserved(name)) name = encoded = PercentEncode(name);
        if (clip.published) {
            ascii(sounds);
            ascii(name);
        } else {
            ascii(newsPage);
        }
        const std::string_view stamp = stamps.Format(clip.DateAjout);
        ascii("\"/>\r\n    <id>");
        ascii(tag);
        ascii(stamps.Day());
        ascii(":sons/");
        ascii(name);
        ascii("</id>\r\n    <updated>");
        ascii(stamp);
        ascii("</updated>\r\n    <author><name>");
        if (clip.author < authors.size()) out.Put(authors[clip.author]);
        ascii("</name></author>\r\n  </entry>\r\n");
    }
    out.Line("</feed>");
}

void WriteNewsFeed(const SiteModel& model, TextWriter& out) {
    std::vector<FeedClip> clips;
    for (const std::uint32_t k : model.clips.TousLesSons()) {
        const SonEntry& clip = model.clips.Entries()[k];
        if (clip.DateAjout >= model.DateMax) continue;
        if (clip.DateAjout < model.DateLimite) break;
        if (clip.Auteur < 0 || static_cast<std::size_t>(clip.Auteur) >= model.Auteurs.size())
            continue;
        clips.push_back({model.Description(clip), model.Fichier(clip),
                         static_cast<std::uint32_t>(clip.Auteur), clip.DateAjout,
                         clip.DateAjout >= model.DateCoupure});
    }
    std::vector<std::string_view> names;
    names.reserve(model.Auteurs.size());
    for (const TAuteurRec& author : model.Auteurs) names.push_back(author.Description);
    NewsFeed feed;
    feed.publicAddress = model.site.publicAddress;
    feed.authorNames = names;
    feed.clips = clips;
    feed.updatedWhenEmpty = model.TodaysDate;
    WriteNewsFeed(out, feed);
}

}  // namespace zib
