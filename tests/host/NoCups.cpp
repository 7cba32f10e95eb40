// The whole of a stand-in libcups.so.2 that offers none of the CUPS functions.
extern "C" int NoCupsHere() {
    return 0;
}
