/*
 * Translates failures of socket calls and of the resolver into WinSock codes and holds the German
 * texts for those codes. Errno values go through MapSocketErrno, getaddrinfo results through
 * MapResolverError, which falls back on the former when the resolver points to errno.
 * SetLastErrorFromSocketErrno stores its code through SetLastError, so socket and file errors
 * share one slot per thread and the later one replaces the earlier. SysErrorMessage consults the
 * text table here after its own, which lets callers use one function for both families of codes.
 */
#include "platform/WinSockErrors.h"

#include "platform/Win32Errors.h"

#include <cerrno>
#include <netdb.h>

namespace velora::platform {

// Separate from MapErrno because the same errno needs another code for a socket: EINVAL is 10022
// here but 87 there, and ETIMEDOUT is 10060 here but 1460 there. The caller has to know which kind
// of call failed.
std::uint32_t MapSocketErrno(int AnErrno) {
  switch (AnErrno) {
  case 0:
    return ERROR_SUCCESS;
  // A signal interrupted the call. MapErrno has no case for EINTR, so there it would come out with
  // ERRNO_CODE_BIT.
  case EINTR:
    return WSAEINTR;
  case EACCES:
  case EPERM:
    return WSAEACCES;
  case EFAULT:
    return WSAEFAULT;
  case EINVAL:
    return WSAEINVAL;
  case EMFILE:
  case ENFILE:
    return WSAEMFILE;
  // EWOULDBLOCK has the same value on Linux, so this label covers both names and a second one
  // would not compile.
  case EAGAIN:
    return WSAEWOULDBLOCK;
  case EINPROGRESS:
    return WSAEINPROGRESS;
  case EALREADY:
    return WSAEALREADY;
  // WinSock reports a call on a handle that is no (open) socket so.
  case EBADF:
  case ENOTSOCK:
    return WSAENOTSOCK;
  case EDESTADDRREQ:
    return WSAEDESTADDRREQ;
  case EMSGSIZE:
    return WSAEMSGSIZE;
  case EPROTOTYPE:
    return WSAEPROTOTYPE;
  case ENOPROTOOPT:
    return WSAENOPROTOOPT;
  case EPROTONOSUPPORT:
    return WSAEPROTONOSUPPORT;
  case ESOCKTNOSUPPORT:
    return WSAESOCKTNOSUPPORT;
  case EOPNOTSUPP:
    return WSAEOPNOTSUPP;
  case EPFNOSUPPORT:
    return WSAEPFNOSUPPORT;
  case EAFNOSUPPORT:
    return WSAEAFNOSUPPORT;
  case EADDRINUSE:
    return WSAEADDRINUSE;
  case EADDRNOTAVAIL:
    return WSAEADDRNOTAVAIL;
  case ENETDOWN:
    return WSAENETDOWN;
  case ENETUNREACH:
    return WSAENETUNREACH;
  case ENETRESET:
    return WSAENETRESET;
  case ECONNABORTED:
    return WSAECONNABORTED;
  // A send on a connection the peer has closed: Windows reports a reset there.
  case EPIPE:
  case ECONNRESET:
    return WSAECONNRESET;
  // Both mean that the kernel lacked memory for the call. MapResolverError gives the same code for
  // EAI_MEMORY, so a shortage looks alike from either source.
  case ENOBUFS:
  case ENOMEM:
    return WSAENOBUFS;
  case EISCONN:
    return WSAEISCONN;
  case ENOTCONN:
    return WSAENOTCONN;
  case ESHUTDOWN:
    return WSAESHUTDOWN;
  case ETOOMANYREFS:
    return WSAETOOMANYREFS;
  case ETIMEDOUT:
    return WSAETIMEDOUT;
  case ECONNREFUSED:
    return WSAECONNREFUSED;
  // This and the next errno concern file paths; a socket call can meet them with a Unix-domain
  // address, which is a path.
  case ELOOP:
    return WSAELOOP;
  case ENAMETOOLONG:
    return WSAENAMETOOLONG;
  case EHOSTDOWN:
    return WSAEHOSTDOWN;
  case EHOSTUNREACH:
    return WSAEHOSTUNREACH;
  case ENOTEMPTY:
    return WSAENOTEMPTY;
  case EUSERS:
    return WSAEUSERS;
  // Quota errors keep a code of their own here, while MapErrno merges them with ENOSPC into
  // ERROR_DISK_FULL.
  case EDQUOT:
    return WSAEDQUOT;
  case ESTALE:
    return WSAESTALE;
  case EREMOTE:
    return WSAEREMOTE;
  default:
    // ENOENT (2), for example, becomes 0x20000002 and not ERROR_FILE_NOT_FOUND.
    // WinSockSysErrorMessage has no text for it, so SysErrorMessage ends at strerror(2).
    return ERRNO_CODE_BIT | static_cast<std::uint32_t>(AnErrno);
  }
}

// EAI_* values have a numbering of their own and must not be passed to MapSocketErrno. This
// function only returns the code; to make it the thread's last error, hand it to SetLastError.
std::uint32_t MapResolverError(int AnEaiCode) {
  switch (AnEaiCode) {
  case 0:
    return ERROR_SUCCESS;
  case EAI_NONAME:
    return WSAHOST_NOT_FOUND;
  // Kept apart from an unknown host because the failure is temporary and a later attempt may
  // succeed.
  case EAI_AGAIN:
    return WSATRY_AGAIN;
  case EAI_FAIL:
    return WSANO_RECOVERY;
  // The name is known but has no address of the wanted kind, which differs from a host that does
  // not exist.
  case EAI_NODATA:
  case EAI_ADDRFAMILY:
    return WSANO_DATA;
  case EAI_FAMILY:
    return WSAEAFNOSUPPORT;
  case EAI_SOCKTYPE:
    return WSAESOCKTNOSUPPORT;
  case EAI_MEMORY:
    return WSAENOBUFS;
  // The resolver leaves the real cause in errno, so nothing that may change errno can run between
  // getaddrinfo and this call.
  case EAI_SYSTEM:
    return MapSocketErrno(errno);
  default:
    // EAI_BADFLAGS, for example, ends here. ERRNO_CODE_BIT would not fit: SysErrorMessage would
    // take the EAI number for an errno and show an unrelated text.
    return WSAEINVAL;
  }
}

// Call it directly after the failed socket call, since a close or a log write in between may
// replace errno. It goes through SetLastError because the variable itself is private to
// Win32Errors.cpp.
std::uint32_t SetLastErrorFromSocketErrno() {
  const std::uint32_t Code = MapSocketErrno(errno);
  SetLastError(Code);
  return Code;
}

// Must not fall back on SysErrorMessage for codes it does not know: that function calls this one,
// and the two would recurse without end.
std::u16string WinSockSysErrorMessage(std::uint32_t ACode) {
  switch (ACode) {
  case WSAEINTR:
    return u"Ein Blockierungsvorgang wurde durch einen Aufruf von WSACancelBlockingCall "
           u"unterbrochen.";
  // MapSocketErrno turns EBADF into WSAENOTSOCK, so this text appears only for a code that was set
  // or passed explicitly.
  case WSAEBADF:
    return u"Das angegebene Dateihandle ist ung\u00FCltig.";
  case WSAEACCES:
    return u"Der Zugriff auf einen Socket war aufgrund der Zugriffsrechte des Sockets "
           u"unzul\u00E4ssig.";
  case WSAEFAULT:
    return u"Das System hat beim Versuch, einen Zeigerparameter in einem Aufruf zu verwenden, "
           u"eine ung\u00FCltige Zeigeradresse erkannt.";
  case WSAEINVAL:
    return u"Ein ung\u00FCltiges Argument wurde angegeben.";
  case WSAEMFILE:
    return u"Es sind zu viele Sockets ge\u00F6ffnet.";
  case WSAEWOULDBLOCK:
    return u"Ein nicht blockierender Socketvorgang konnte nicht sofort ausgef\u00FChrt werden.";
  case WSAEINPROGRESS:
    return u"Ein Blockierungsvorgang wird zurzeit ausgef\u00FChrt.";
  case WSAEALREADY:
    return u"Ein Vorgang war f\u00FCr einen nicht blockierenden Socket bereits in Bearbeitung.";
  case WSAENOTSOCK:
    return u"Ein Vorgang bezog sich auf ein Objekt, das kein Socket ist.";
  case WSAEDESTADDRREQ:
    return u"Bei einem Vorgang an einem Socket wurde eine erforderliche Adresse ausgelassen.";
  case WSAEMSGSIZE:
    // The compiler joins these pieces with nothing between them, so each piece but the last has to
    // end with its own space.
    return u"Eine an einen Datagrammsocket gesendete Meldung war gr\u00F6\u00DFer als der interne "
           u"Meldungspuffer oder ein anderes Netzwerklimit, oder der Puffer f\u00FCr den Empfang "
           u"eines Datagramms war kleiner als das Datagramm selbst.";
  case WSAEPROTOTYPE:
    return u"Im Socketfunktionsaufruf wurde ein Protokoll angegeben, das die angeforderte "
           u"Semantik des Sockettyps nicht unterst\u00FCtzt.";
  case WSAENOPROTOOPT:
    return u"In einem getsockopt- oder setsockopt-Aufruf wurde eine unbekannte, ung\u00FCltige "
           u"oder nicht unterst\u00FCtzte Option oder Ebene angegeben.";
  case WSAEPROTONOSUPPORT:
    return u"Das angeforderte Protokoll wurde im System nicht konfiguriert, oder es ist keine "
           u"Implementierung vorhanden.";
  case WSAESOCKTNOSUPPORT:
    return u"Die Unterst\u00FCtzung f\u00FCr den angegebenen Sockettyp ist in dieser "
           u"Adressfamilie nicht vorhanden.";
  case WSAEOPNOTSUPP:
    return u"Der angeforderte Vorgang wird vom Objekttyp, auf den sich der Vorgang bezieht, "
           u"nicht unterst\u00FCtzt.";
  case WSAEPFNOSUPPORT:
    return u"Die Protokollfamilie wurde nicht im System konfiguriert, oder es ist keine "
           u"Implementierung vorhanden.";
  case WSAEAFNOSUPPORT:
    return u"Es wurde eine Adresse verwendet, die mit dem angeforderten Protokoll nicht "
           u"kompatibel ist.";
  case WSAEADDRINUSE:
    return u"Normalerweise darf jede Socketadresse (Protokoll, Netzwerkadresse oder Anschluss) "
           u"nur jeweils einmal verwendet werden.";
  case WSAEADDRNOTAVAIL:
    return u"Die angeforderte Adresse ist in diesem Kontext ung\u00FCltig.";
  case WSAENETDOWN:
    return u"Ein Socketvorgang hat ein ausgefallenes Netzwerk festgestellt.";
  case WSAENETUNREACH:
    return u"Ein Socketvorgang bezog sich auf ein nicht verf\u00FCgbares Netzwerk.";
  case WSAENETRESET:
    return u"Die Verbindung wurde aufgrund einer Keepaliveaktivit\u00E4t, die einen Fehler "
           u"w\u00E4hrend des Vorgangs festgestellt hat, getrennt.";
  case WSAECONNABORTED:
    return u"Eine bestehende Verbindung wurde softwaregesteuert durch den Hostcomputer "
           u"abgebrochen.";
  // Also the text for a send that failed with EPIPE, since MapSocketErrno gives that errno the
  // same code.
  case WSAECONNRESET:
    return u"Eine vorhandene Verbindung wurde vom Remotehost geschlossen.";
  case WSAENOBUFS:
    return u"Ein Vorgang an einem Socket konnte nicht ausgef\u00FChrt werden, da dem System "
           u"Pufferspeicher fehlte oder eine Warteschlange voll war.";
  case WSAEISCONN:
    return u"Eine Verbindungsanforderung wurde an einen bereits verbundenen Socket gerichtet.";
  case WSAENOTCONN:
    return u"Das Senden oder Empfangen von Daten wurde verhindert, da der Socket nicht "
           u"verbunden ist und (beim Senden \u00FCber einen Datagrammsocket mit einem "
           u"sendto-Aufruf) keine Adresse angegeben wurde.";
  case WSAESHUTDOWN:
    return u"Das Senden oder Empfangen von Daten wurde verhindert, da der Socket in dieser "
           u"Richtung bereits durch einen vorhergehenden shutdown-Aufruf heruntergefahren "
           u"wurde.";
  case WSAETOOMANYREFS:
    return u"Zu viele Verweise auf ein Kernelobjekt.";
  case WSAETIMEDOUT:
    return u"Ein Verbindungsversuch ist fehlgeschlagen, da die Gegenstelle nach einer "
           u"bestimmten Zeitspanne nicht richtig reagiert hat, oder die hergestellte Verbindung "
           u"war fehlerhaft, da der verbundene Host nicht reagiert hat.";
  case WSAECONNREFUSED:
    return u"Es konnte keine Verbindung hergestellt werden, da der Zielcomputer die Verbindung "
           u"verweigerte.";
  case WSAELOOP:
    return u"Ein Name kann nicht \u00FCbersetzt werden.";
  case WSAENAMETOOLONG:
    return u"Eine Namenskomponente oder ein Name war zu lang.";
  case WSAEHOSTDOWN:
    return u"Ein Socketvorgang ist fehlgeschlagen, da der Zielhost nicht verf\u00FCgbar war.";
  case WSAEHOSTUNREACH:
    return u"Es wurde versucht, einen Socketvorgang f\u00FCr einen nicht erreichbaren Host "
           u"auszuf\u00FChren.";
  case WSAENOTEMPTY:
    return u"Ein Verzeichnis, das nicht leer ist, kann nicht entfernt werden.";
  // Neither mapping function yields this code, nor WSASYSNOTREADY, WSAVERNOTSUPPORTED,
  // WSANOTINITIALISED or WSAEDISCON below; their texts serve codes that come from elsewhere.
  case WSAEPROCLIM:
    return u"Eine Windows Sockets-Implementierung kann die Anzahl der Anwendungen, die "
           u"gleichzeitig darauf zugreifen k\u00F6nnen, einschr\u00E4nken.";
  case WSAEUSERS:
    return u"Das Kontingent wurde \u00FCberschritten.";
  case WSAEDQUOT:
    return u"Das Datentr\u00E4gerkontingent wurde \u00FCberschritten.";
  case WSAESTALE:
    return u"Der Dateihandleverweis ist nicht mehr verf\u00FCgbar.";
  case WSAEREMOTE:
    return u"Das Element ist lokal nicht verf\u00FCgbar.";
  case WSASYSNOTREADY:
    return u"WSAStartup kann zurzeit nicht ausgef\u00FChrt werden, da das zugrunde liegende "
           u"System, das zur Bereitstellung von Netzwerkdiensten verwendet wird, zurzeit nicht "
           u"verf\u00FCgbar ist.";
  case WSAVERNOTSUPPORTED:
    return u"Die angeforderte Windows Sockets-Version wird nicht unterst\u00FCtzt.";
  case WSANOTINITIALISED:
    return u"Die Anwendung hat WSAStartup nicht aufgerufen, oder WSAStartup ist "
           u"fehlgeschlagen.";
  case WSAEDISCON:
    return u"Wird von WSARecv oder WSARecvFrom zur\u00FCckgegeben, um anzuzeigen, dass die "
           u"Remotepartei ein ordnungsgem\u00E4\u00DFes Herunterfahren eingeleitet hat.";
  // This and the next three codes come from MapResolverError and not from an errno case.
  case WSAHOST_NOT_FOUND:
    return u"Der angegebene Host ist unbekannt.";
  case WSATRY_AGAIN:
    return u"Dies ist normalerweise ein tempor\u00E4rer Fehler, der w\u00E4hrend der "
           u"Hostnamenaufl\u00F6sung auftritt und bedeutet, dass der lokale Server keine Antwort "
           u"vom autorisierenden Server erhalten hat.";
  case WSANO_RECOVERY:
    return u"Ein nicht behebbarer Fehler ist w\u00E4hrend einer Datenbanksuche aufgetreten.";
  case WSANO_DATA:
    return u"Der angeforderte Name ist g\u00FCltig, es wurden jedoch keine Daten des "
           u"angeforderten Typs gefunden.";
  default:
    // SysErrorMessage relies on this being empty: any placeholder text would stop it before it
    // reaches the strerror step for codes with ERRNO_CODE_BIT.
    return std::u16string();
  }
}

} // namespace velora::platform
