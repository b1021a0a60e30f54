/*
 * Ties each site setting, in one table, to its stored name, its label, the kind of check it needs
 * and its place in SiteSettings, and runs command-line edits, loading, saving and checking from
 * that table. A value, typed or stored, goes through Problem and then Put, so it reaches a
 * SiteSettings only after its check has accepted it. Text goes the other way and gives the form
 * used to compare, show and save a setting. Refusals become French messages built by Refuse. Apart
 * from the static tables built at first use, no state is kept between calls.
 */
#include "core/settings/SiteConfig.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "core/settings/RegistryStore.h"
#include "core/settings/StartupSettings.h"
#include "core/text/FrenchNumbers.h"

namespace zib {

namespace {

// Chooses the check in Problem and, for Budget, Server and WebAddress, a special path in Put.
// Several settings may share a kind, as the three SiteAmi entries do.
enum class Kind { Email, WebAddress, PublicAddress, Domain, Server, Login, Folder, Budget };

struct Field {
    SiteField names;
    Kind kind;
    std::string SiteSettings::*text;  // null for the budget
};

// Built at the first call and not changed afterwards, so the pointers that FindField returns, and
// the addresses OtherSite computes with, stay valid.
const std::vector<Field>& Fields() {
    static const std::vector<Field> fields = [] {
        // The order matters: OtherSite needs the three WebAddress entries side by side, starting
        // at index 1. Their member pointer is null, like the budget's, because their text lives in
        // an array element; Text and Put must therefore handle both kinds before following the
        // pointer.
        std::vector<Field> f = {
            {{"AdresseWebmestre", "Adresse électronique du webmestre"},
             Kind::Email,
             &SiteSettings::webmasterEmail},
            {{"SiteAmi1", "Premier autre site"}, Kind::WebAddress, nullptr},
            {{"SiteAmi2", "Deuxième autre site"}, Kind::WebAddress, nullptr},
            {{"SiteAmi3", "Troisième autre site"}, Kind::WebAddress, nullptr},
            {{"AdressePublique", "Adresse publique du site"},
             Kind::PublicAddress,
             &SiteSettings::publicAddress},
            {{"DomaineHebergeur", "Domaine de l'hébergeur"},
             Kind::Domain,
             &SiteSettings::hostingDomain},
            {{"Serveur", "Serveur"}, Kind::Server, &SiteSettings::server},
            {{"Identifiant", "Identifiant"}, Kind::Login, &SiteSettings::login},
            {{"DossierServeur", "Dossier du site sur le serveur"},
             Kind::Folder,
             &SiteSettings::remoteFolder},
            {{"BudgetDisque", "Budget disque"}, Kind::Budget, nullptr},
        };
        return f;
    }();
    return fields;
}

// Folds ASCII letters whatever the locale; the bytes of an accented UTF-8 letter pass through
// unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Returns a pointer into the static table, not a copy, or null for an unknown name, which callers
// test for.
const Field* FindField(std::string_view name) {
    for (const Field& f : Fields())
        if (SameName(f.names.name, name)) return &f;
    return nullptr;
}

bool IsAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A host name or IPv4 address: labels of letters, digits and "-" (not first or last),
// 1 to 63 characters each, separated by dots, 253 characters at most.
bool ValidHostName(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = host.find('.', start);
        std::string_view label = host.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // The empty label covers a leading, a doubled and a trailing dot alike: "exemple.fr." ends
        // with an empty label and is refused.
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (char c : label)
            if (!IsAlnum(c) && c != '-') return false;
        // No dot follows, so this was the last label. A single label such as "localhost" is a
        // valid host.
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

// "[" IPv6 "]": hexadecimal digits, ":" and "." only.
bool ValidBracketedAddress(std::string_view host) {
    // Four characters is the length of "[::]", the shortest IPv6 address in brackets. The length
    // test comes first, so front() and back() are not called on an empty view.
    if (host.size() < 4 || host.front() != '[' || host.back() != ']') return false;
    for (char c : host.substr(1, host.size() - 2))
        if (!IsDigit(c) && !(Lower(c) >= 'a' && Lower(c) <= 'f') && c != ':' && c != '.')
            return false;
    return true;
}

bool ValidPort(std::string_view port) {
    // Five digits at most keep n at 99999 or less, so it cannot overflow before the range test.
    // Leading zeros are accepted within that length: "00021" is 21.
    if (port.empty() || port.size() > 5) return false;
    unsigned n = 0;
    for (char c : port) {
        if (!IsDigit(c)) return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    return n >= 1 && n <= 65535;
}

// host[:port], with [IPv6] allowed when `bracketed` is true.
bool ValidHostAndPort(std::string_view text, bool bracketed) {
    std::string_view host = text, port;
    // The bracketed part is split off before the search for ":" below, since an IPv6 address has
    // colons of its own: "[::1]:2121" gives the host "[::1]" and the rest ":2121".
    if (bracketed && !text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) return false;
        host = text.substr(0, close + 1);
        std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            port = rest.substr(1);
            if (!ValidPort(port)) return false;
        }
        return ValidBracketedAddress(host);
    }
    // The first colon ends the host. An IPv6 address without brackets fails here: "::1" leaves
    // ":1" as the port, which is not all digits. "exemple.fr:" fails too, its port being empty.
    if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (!ValidPort(port)) return false;
    }
    return ValidHostName(host);
}

// The characters a path of a web address may hold as they are (RFC 3986), so that it can
// be written into a page's attribute without escaping.
bool ValidUrlPath(std::string_view path) {
    static constexpr std::string_view kAllowed = "-._~:/?#[]@!$&'()*+,;=%";
    for (char c : path)
        if (!IsAlnum(c) && kAllowed.find(c) == std::string_view::npos) return false;
    return true;
}

// host[:port] then an optional path beginning with "/".
bool ValidHostAndPath(std::string_view text) {
    const std::size_t slash = text.find('/');
    // Without a slash, substr(0, npos) is the whole text. Passing false refuses bracketed IPv6
    // hosts in web addresses, while the Server check accepts them.
    if (!ValidHostAndPort(text.substr(0, slash), false)) return false;
    return slash == std::string_view::npos || ValidUrlPath(text.substr(slash));
}

bool ValidEmail(std::string_view text) {
    // The position of the last "@" is also the length of the local part, hence the limit of 64
    // characters. An address with two "@" is refused, because the first one falls in the local
    // part and kAllowed does not hold it.
    const std::size_t at = text.rfind('@');
    if (at == std::string_view::npos || at == 0 || at > 64) return false;
    const std::string_view local = text.substr(0, at);
    static constexpr std::string_view kAllowed = "!#$%&'*+/=?^_`{|}~.-";
    if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos)
        return false;
    for (char c : local)
        if (!IsAlnum(c) && kAllowed.find(c) == std::string_view::npos) return false;
    return ValidHostName(text.substr(at + 1));
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// A budget as the webmaster types it: bytes, grouped or not, or a size in ko, Mo or Go
// ("9,45 Mo"); more than zero, 15 digits at most.
bool ParseBudget(std::string_view text, std::int64_t& budget) {
    const std::optional<std::int64_t> n = ParseSize(text);
    // budget is assigned only once the size is accepted, so a refused text leaves the caller's
    // value as it was.
    if (!n || *n <= 0 || *n > 999'999'999'999'999) return false;
    budget = *n;
    return true;
}

// A server written without a scheme is reached over FTP with TLS.
constexpr std::string_view kDefaultScheme = "ftps://";

bool HasScheme(std::string_view value) { return value.find("://") != std::string_view::npos; }

// Why `value` is not a valid value of a setting of kind `kind`; empty when it is.
std::string Problem(Kind kind, std::string_view value) {
    switch (kind) {
        case Kind::Email:
            return ValidEmail(value) ? "" : "une adresse électronique est attendue (nom@domaine)";
        case Kind::WebAddress: {
            std::string_view rest;
            if (StartsWith(value, "http://"))
                rest = value.substr(7);
            else if (StartsWith(value, "https://"))
                rest = value.substr(8);
            else
                return "une adresse web est attendue (http://... ou https://...)";
            return ValidHostAndPath(rest)
                       ? ""
                       : "une adresse web est attendue (http://hôte[:port]/chemin, sans espace "
                         "ni guillemet)";
        }
        case Kind::PublicAddress:
            // Tested first to give a message about the scheme. ValidHostAndPath would refuse such
            // a value as well, reading "http:" as a host with an empty port.
            if (StartsWith(value, "http://") || StartsWith(value, "https://"))
                return "l'adresse s'écrit sans « http:// » (hôte et chemin)";
            return ValidHostAndPath(value)
                       ? ""
                       : "une adresse est attendue : hôte et chemin, sans « http:// » "
                         "(zibulons.exemple.fr/kiro/)";
        case Kind::Domain:
            return ValidHostName(value) ? "" : "un nom de domaine est attendu (exemple.fr)";
        case Kind::Server: {
            std::string_view rest = HasScheme(value) ? std::string_view() : value;
            for (std::string_view scheme : {"ftps://", "sftp://", "ftp://"})
                if (StartsWith(value, scheme)) rest = value.substr(scheme.size());
            if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
            return !rest.empty() && ValidHostAndPort(rest, true)
                       ? ""
                       : "une adresse de serveur est attendue : ftps://hôte[:port], "
                         "sftp://hôte[:port] ou ftp://hôte[:port] (un hôte seul se lit "
                         "ftps://hôte)";
        }
        case Kind::Login:
            // An empty login is valid: none of these tests has anything to refuse in it.
            if (value.size() > 255) return "255 caractères au plus";
            // Bytes of 128 and above are refused whether char is signed or not: they are either
            // negative, so below the space, or above "~".
            for (char c : value)
                if (c <= ' ' || c > '~')
                    return "lettres, chiffres et signes ASCII, sans espace ni accent";
            // lftp takes "-u nom,mot de passe": after a comma, the rest would be sent as the
            // password in place of the one given. The others are its quoting and command
            // syntax.
            if (value.find(',') != std::string_view::npos)
                return "sans virgule : lftp lirait la suite comme le mot de passe";
            for (char c : value)
                if (std::string_view("\"'\\;#&|`").find(c) != std::string_view::npos)
                    return std::string("sans « ") + c +
                           " » : lftp le lirait comme un signe de sa syntaxe de commandes";
            return "";
        case Kind::Folder: {
            if (value.empty() || value.front() != '/')
                return "un dossier absolu est attendu, commençant par « / »";
            if (value.size() > 255) return "255 caractères au plus";
            for (char c : value)
                if (c < ' ' || c > '~' || c == '\\' || c == '"')
                    return "caractères ASCII visibles seulement, sans « \\ » ni guillemet";
            // Walks through the parts between slashes. Empty parts, from a leading, doubled or
            // trailing slash, are let through. "/a/../b" gives "", "a" and then "..", which is
            // refused, while a name such as "..a" passes.
            std::size_t start = 0;
            while (start < value.size()) {
                std::size_t slash = value.find('/', start);
                if (slash == std::string_view::npos) slash = value.size();
                const std::string_view part = value.substr(start, slash - start);
                if (part == "." || part == "..") return "« . » et « .. » ne sont pas des dossiers";
                start = slash + 1;
            }
            return "";
        }
        case Kind::Budget: {
            std::int64_t n = 0;
            return ParseBudget(value, n)
                       ? ""
                       : "une taille plus grande que zéro est attendue, en octets (9909043 ou "
                         "9 909 043, 15 chiffres au plus) ou en ko, Mo ou Go (9,45 Mo)";
        }
    }
    // Every case above returns. This line would accept any value of a kind that has no case, so a
    // new Kind needs its own.
    return "";
}

std::string& OtherSite(SiteSettings& site, const Field& f) {
    // f must be the table's own element, not a copy, because its index comes from its address:
    // SiteAmi2 is at index 2, so 2 - 1 selects otherSites[1].
    return site.otherSites[static_cast<std::size_t>(&f - &Fields()[1])];
}

std::string Text(const SiteSettings& site, const Field& f) {
    // The budget is compared, checked and saved as ungrouped digits, such as "9909043";
    // ParseBudget reads that form again on loading.
    if (f.kind == Kind::Budget) return std::to_string(site.diskBudget);
    if (f.kind == Kind::WebAddress)
        return site.otherSites[static_cast<std::size_t>(&f - &Fields()[1])];
    return site.*(f.text);
}

void Put(SiteSettings& site, const Field& f, std::string_view value) {
    if (f.kind == Kind::Budget)
        ParseBudget(value, site.diskBudget);
    else if (f.kind == Kind::Server && !HasScheme(value))
        site.server = std::string(kDefaultScheme) + std::string(value);
    else if (f.kind == Kind::WebAddress)
        OtherSite(site, f) = std::string(value);
    else
        site.*(f.text) = std::string(value);
}

Status Refuse(const Field& f, std::string_view value, const std::string& why) {
    return Status::Fail(std::string(f.names.label) + " : « " + std::string(value) +
                        " » n'est pas valable : " + why + ".");
}

// Reads the text value `name` of an open key; false when it is absent or not a text.
bool ReadText(RegistryStore& store, HKey key, const char* name, std::string& text) {
    std::uint32_t type = 0, size = 0;
    // The first call, without a buffer, asks for the type and size; the second fills the buffer. A
    // value of another type or of size zero counts as absent, so its default applies without a
    // message.
    if (store.QueryValue(key, name, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ ||
        size == 0)
        return false;
    std::vector<std::uint8_t> data(size);
    if (store.QueryValue(key, name, &type, data.data(), &size) != ERROR_SUCCESS) return false;
    text.assign(data.begin(), data.begin() + size);
    // WriteSiteSettings stores a closing zero with the text. Cutting at the first zero keeps it
    // out of the checks, where it would make a valid host or path fail.
    if (auto zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
    return true;
}

}  // namespace

const std::vector<SiteField>& SiteFields() {
    // Copied once from the table. The names and labels point to string literals, so they stay
    // valid for the whole run.
    static const std::vector<SiteField> fields = [] {
        std::vector<SiteField> out;
        for (const Field& f : Fields()) out.push_back(f.names);
        return out;
    }();
    return fields;
}

std::optional<std::string> GetSiteField(const SiteSettings& site, std::string_view name) {
    const Field* f = FindField(name);
    if (!f) return std::nullopt;
    return Text(site, *f);
}

Status SetSiteField(SiteSettings& site, std::string_view name, std::string_view value) {
    const Field* f = FindField(name);
    if (!f) {
        std::string known;
        for (const Field& g : Fields())
            known += std::string(known.empty() ? "" : ", ") + g.names.name;
        return Status::Fail("Réglage inconnu « " + std::string(name) + " » (réglages : " + known +
                            ").");
    }
    if (std::string why = Problem(f->kind, value); !why.empty()) return Refuse(*f, value, why);
    Put(site, *f, value);
    return Status::Ok();
}

std::string SiteFieldUnderstood(const SiteSettings& site, std::string_view name,
                                std::string_view typed) {
    const Field* f = FindField(name);
    if (!f) return {};
    const std::string value = Text(site, *f);
    if (f->kind == Kind::Budget)
        return std::string(f->names.label) + " : " + DescribeBudget(site.diskBudget) + ".";
    // They differ for a server typed without a scheme, since Put added one. The other texts are
    // kept as typed and give an empty result.
    if (value == typed) return {};
    return std::string(f->names.label) + " : « " + std::string(typed) + " » se lit « " + value +
           " ».";
}

std::string DescribeBudget(std::int64_t bytes) {
    if (bytes < 1024) return ExactSize(bytes);
    return ExactSize(bytes) + " (" + ReadableSize(bytes) + ")";
}

Status CheckSiteSettings(const SiteSettings& site) {
    for (const Field& f : Fields()) {
        // The check works on the text form, so the budget is written out and parsed again: a
        // diskBudget of 0 becomes "0" and is refused.
        const std::string value = Text(site, f);
        if (std::string why = Problem(f.kind, value); !why.empty()) return Refuse(f, value, why);
    }
    return Status::Ok();
}

SiteSettings ReadSiteSettings(RegistryStore& store, std::vector<std::string>* problems) {
    SiteSettings site;
    HKey key = 0;
    // A key that cannot be opened gives all the defaults and adds nothing to problems.
    if (store.OpenKey(hkCurrentUser, SettingsKey(), key) != ERROR_SUCCESS) return site;
    for (const Field& f : Fields()) {
        std::string text;
        // site starts out with the defaults, so skipping a setting, here or after a failed check,
        // leaves its default in place.
        if (!ReadText(store, key, f.names.name, text)) continue;
        if (std::string why = Problem(f.kind, text); !why.empty()) {
            if (problems)
                problems->push_back(Refuse(f, text, why).message() + " La valeur par défaut « " +
                                    Text(SiteSettings{}, f) + " » est utilisée.");
            continue;
        }
        // Put may change the text: a server stored without a scheme gets one in site, while the
        // store keeps the bare form.
        Put(site, f, text);
    }
    store.CloseKey(key);
    return site;
}

Status WriteSiteSettings(RegistryStore& store, const SiteSettings& now,
                         const SiteSettings& before) {
    HKey key = 0;
    bool opened = false;
    for (const Field& f : Fields()) {
        const std::string text = Text(now, f);
        if (text == Text(before, f)) continue;
        // The key is opened at the first difference, so a call with nothing to save does not touch
        // the store.
        if (!opened) {
            if (store.CreateKey(hkCurrentUser, SettingsKey(), key) != ERROR_SUCCESS)
                return Status::Fail("Les réglages du site n'ont pas pu être enregistrés : " +
                                    store.LastSaveError());
            opened = true;
        }
        // The added zero counts in data.size(): "/kiro" is stored as 6 bytes. An empty login is
        // stored as one byte, so ReadText does not take it for an absent value.
        const std::string data = text + '\0';
        if (store.SetValue(key, f.names.name, REG_SZ,
                           reinterpret_cast<const std::uint8_t*>(data.data()),
                           static_cast<std::uint32_t>(data.size())) != ERROR_SUCCESS) {
            // The first failure ends the loop. Settings set earlier in the same call are not
            // undone, and the key has to be closed here because the close after the loop is not
            // reached.
            store.CloseKey(key);
            return Status::Fail(std::string("Le réglage « ") + f.names.label +
                                " » n'a pas pu être enregistré : " + store.LastSaveError());
        }
    }
    if (opened) store.CloseKey(key);
    return Status::Ok();
}

std::vector<std::string> ExampleAddresses(const SiteSettings& site) {
    const SiteSettings example;
    std::vector<std::string> labels;
    for (const Field& f : Fields()) {
        // These are not addresses, and their defaults can be real choices (an empty login, the
        // folder "/"), so being equal to the default says nothing about them.
        if (f.kind == Kind::Budget || f.kind == Kind::Login || f.kind == Kind::Folder) continue;
        if (Text(site, f) == Text(example, f)) labels.push_back(f.names.label);
    }
    return labels;
}

bool IsExampleHost(std::string_view host) {
    std::string h;
    for (char c : host) h += Lower(c);
    while (!h.empty() && h.back() == '.') h.pop_back();
    auto under = [&](std::string_view domain) {
        return h == domain || (h.size() > domain.size() &&
                               h.compare(h.size() - domain.size(), domain.size(), domain) == 0 &&
                               h[h.size() - domain.size() - 1] == '.');
    };
    for (std::string_view d :
         {"example.org", "example.com", "example.net", "example", "invalid", "test"})
        if (under(d)) return true;
    return false;
}

}  // namespace zib
