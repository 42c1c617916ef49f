// clipboard_peer: small X clients that play the other programs in the clipboard tests, well- or
// ill-behaved. Usage: clipboard_peer MODE [--option value]...; progress goes to stdout as lines.
//
//   owner    owns CLIPBOARD with --text/--size/--text-file, offering --offer T1,T2 (UTF8_STRING);
//            misbehaves with --silent, --refuse-targets, --many-targets N, --hint VALUE [--hint-nul],
//            --refuse-hint (lists the password hint and refuses it),
//            --incr-chunk N [--chunk-delay-ms D] [--claim N] [--flood N] [--type-change]
//            [--die-after-chunks K], --wrong-type, --wrong-format, --missing-property, --forge;
//            --stay keeps it running after losing the selection, --exit-after-serve ends it;
//            --on-signal exit|destroy-window|none-then-exit|none acts so on SIGUSR1.
//   storm    --count N ownership changes back to back, then serves "<seed>-last"
//   late     --count N ownership changes, holding the requests of each; then answers them
//            late, in order (--refuse: refuses them), and serves "<seed>-last"
//   read     reads UTF8_STRING (INCR too), --chunk-delay-ms D between chunks, --old with an
//            ancient timestamp; says "got <bytes> <fnv1a>" or "refused"
//   multiple asks with MULTIPLE for UTF8_STRING, STRING and image/png; says what came back
//   ask-and-destroy   asks for UTF8_STRING and destroys its window at once
//   stall-incr        asks for UTF8_STRING and never takes an INCR chunk
//   manager  a clipboard manager (SAVE_TARGETS); --silent never answers
//   endless-incr      --count owners in turn, each answering by INCR and dripping for ever
//   flood-requests    asks for UTF8_STRING as fast as it can, for ever
//   misdirect         asks naming the owner's window or (--requestor root) the root as requester
//   switch   owns with --text; answers the request for it with --secret from a second, secret
//            owner window that took CLIPBOARD just before
//   silent-targets    --count owners in turn, each answering TARGETS by INCR, then silent
//   compositor        the window manager's client that takes CLIPBOARD when its owner goes
//                     (--text, --own-with check|other, --next-text on SIGUSR1)
#include "tests/e2e/peers/peer.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: clipboard_peer MODE [options]\n");
        return 2;
    }
    peer::Peer p;
    if (!p.open())
        return 2;
    peer::Options options = peer::parse_options(argc, argv, 2);
    const char* mode = argv[1];
    if (!std::strcmp(mode, "owner"))
        return peer::run_owner(p, options);
    if (!std::strcmp(mode, "storm"))
        return peer::run_storm(p, options);
    if (!std::strcmp(mode, "late"))
        return peer::run_late(p, options);
    if (!std::strcmp(mode, "read"))
        return peer::run_read(p, options);
    if (!std::strcmp(mode, "multiple"))
        return peer::run_multiple(p, options);
    if (!std::strcmp(mode, "ask-and-destroy"))
        return peer::run_ask_and_destroy(p, options);
    if (!std::strcmp(mode, "stall-incr"))
        return peer::run_stall_incr(p, options);
    if (!std::strcmp(mode, "manager"))
        return peer::run_manager(p, options);
    if (!std::strcmp(mode, "endless-incr"))
        return peer::run_endless_incr(p, options);
    if (!std::strcmp(mode, "flood-requests"))
        return peer::run_flood_requests(p, options);
    if (!std::strcmp(mode, "misdirect"))
        return peer::run_misdirect(p, options);
    if (!std::strcmp(mode, "switch"))
        return peer::run_switch(p, options);
    if (!std::strcmp(mode, "silent-targets"))
        return peer::run_silent_targets(p, options);
    if (!std::strcmp(mode, "compositor"))
        return peer::run_compositor(p, options);
    std::fprintf(stderr, "clipboard_peer: unknown mode %s\n", mode);
    return 2;
}
