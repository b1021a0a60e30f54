/*
 * Turns errno values into fixed French sentences by searching a constant table, without strerror
 * or the locale, so the text is the same on every system setting. Nothing here changes after
 * start-up, so threads may call it at the same time.
 */
#include "core/util/Errors.h"

#include <cerrno>

namespace zib {

namespace {

// One table entry. The order of entries does not matter as long as each number appears once, since
// the search stops at the first match. On Linux EWOULDBLOCK and ENOTSUP have the same numbers as
// EAGAIN and EOPNOTSUPP, so they find those texts.
struct Reason {
    int errnum;
    const char* text;
};

// The errors the program meets: files and folders, the catalogue's locks, child
// processes (lftp) and the network.
constexpr Reason kReasons[] = {
    {EPERM, "Opération non permise"},
    {ENOENT, "Aucun fichier ou dossier de ce type"},
    {ESRCH, "Aucun processus de ce type"},
    {EINTR, "Appel système interrompu"},
    {EIO, "Erreur d'entrée/sortie"},
    {ENXIO, "Aucun périphérique ni adresse"},
    {E2BIG, "Liste d'arguments trop longue"},
    {ENOEXEC, "Format de programme non reconnu"},
    {EBADF, "Mauvais descripteur de fichier"},
    {ECHILD, "Aucun processus enfant"},
    {EAGAIN, "Ressource temporairement indisponible"},
    {ENOMEM, "Mémoire insuffisante"},
    {EACCES, "Permission non accordée"},
    {EFAULT, "Mauvaise adresse"},
    {EBUSY, "Périphérique ou ressource occupé"},
    {EEXIST, "Le fichier existe"},
    {EXDEV, "Lien entre périphériques différents"},
    {ENODEV, "Aucun périphérique de ce type"},
    {ENOTDIR, "N'est pas un dossier"},
    {EISDIR, "Est un dossier"},
    {EINVAL, "Argument invalide"},
    {ENFILE, "Trop de fichiers ouverts dans le système"},
    {EMFILE, "Trop de fichiers ouverts"},
    {ETXTBSY, "Fichier texte occupé"},
    {EFBIG, "Fichier trop gros"},
    {ENOSPC, "Aucun espace disponible sur le périphérique"},
    {ESPIPE, "Positionnement impossible"},
    {EROFS, "Système de fichiers en lecture seule"},
    {EMLINK, "Trop de liens"},
    {EPIPE, "Tube rompu"},
    {ENAMETOOLONG, "Nom de fichier trop long"},
    {ENOLCK, "Aucun verrou disponible"},
    {ENOSYS, "Fonction non implémentée"},
    {ENOTEMPTY, "Le dossier n'est pas vide"},
    {ELOOP, "Trop de niveaux de liens symboliques"},
    {EOVERFLOW, "Valeur trop grande pour le type de donnée"},
    {EOPNOTSUPP, "Opération non prise en charge"},
    {EDQUOT, "Quota de disque dépassé"},
    {ESTALE, "Descripteur de fichier NFS périmé"},
    {ECANCELED, "Opération annulée"},
    {EADDRINUSE, "Adresse déjà utilisée"},
    {ENETDOWN, "Le réseau ne fonctionne pas"},
    {ENETUNREACH, "Le réseau n'est pas accessible"},
    {ECONNABORTED, "Connexion abandonnée"},
    {ECONNRESET, "Connexion réinitialisée par le correspondant"},
    {ETIMEDOUT, "Délai d'attente de la connexion dépassé"},
    {ECONNREFUSED, "Connexion refusée"},
    {EHOSTDOWN, "L'hôte est hors service"},
    {EHOSTUNREACH, "Aucune route vers l'hôte"},
};

}  // namespace

// Takes the value rather than reading errno, so a caller can save the error before calls that
// might change it.
std::string FrenchReason(int errnum) {
    if (errnum == 0) return "Succès";
    for (const Reason& r : kReasons)
        if (r.errnum == errnum) return r.text;
    // An unlisted number such as 9999 gives "Erreur système 9999", so the result is never empty
    // and callers can put it straight into a message.
    return "Erreur système " + std::to_string(errnum);
}

}  // namespace zib
