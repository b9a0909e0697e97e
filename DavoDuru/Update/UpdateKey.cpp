// The Ed25519 public key that signs the manifests of downloaded programs, as 64 hexadecimal
// digits. Built only into programs given a key (the product's at configure time, the
// tests' own), where it takes the place of the library's empty default.
const char* VelmorUpdatePublicKeyHex()
{
    return VELMOR_UPDATE_PUBLIC_KEY;
}
