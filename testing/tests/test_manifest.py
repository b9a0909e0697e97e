"""Signed manifests: the signing against RFC 8032's first test vector, and the update
server's manifests of the programs it serves."""

import hashlib
import json
import os
import shutil
import tempfile
import unittest
import urllib.request

from velmor_double import manifest

from tests.web_support import WebDoubleTestCase


class SigningTest(unittest.TestCase):
    def test_rfc8032_first_vector(self):
        seed = bytes.fromhex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60")
        self.assertEqual(manifest.public_key(seed).hex(),
                         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a")
        self.assertEqual(manifest.sign(seed, b"").hex(),
                         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bac"
                         "c61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b")

    def test_the_test_key_pair_belongs_together(self):
        with open(os.path.join(manifest.KEY_DIR, "public.hex"), encoding="ascii") as f:
            self.assertEqual(manifest.public_key(manifest.read_seed()).hex(), f.read().strip())


class ServedManifestTest(WebDoubleTestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        os.makedirs(os.path.join(self.root, "velmor/pcupdate/file"))
        os.makedirs(os.path.join(self.root, "utility"))
        with open(os.path.join(self.root, "velmor/pcupdate/file/Update.exe"), "wb") as f:
            f.write(b"\x7fELF updater")
        with open(os.path.join(self.root, "utility/bulk.exe"), "wb") as f:
            f.write(b"\x7fELF installer")
        super().setUp()

    def tearDown(self):
        super().tearDown()
        shutil.rmtree(self.root)

    def get(self, path, data=None):
        with urllib.request.urlopen(self.base + path, data=data, timeout=5) as answer:
            return answer.read()

    def files(self, **more):
        self.get("/__files", json.dumps(dict(root=self.root, **more)).encode())

    def test_roles_by_folder_and_the_named_ones(self):
        self.files()
        seed = manifest.read_seed()
        cases = [
            ("/velmor/pcupdate/file/Update.exe", b"\x7fELF updater", "updater", "99.0.0"),
            ("/utility/bulk.exe", b"\x7fELF installer", "installer", "99.0.0"),
        ]
        for path, data, role, version in cases:
            got = self.get(path + ".manifest")
            lines = got.decode().split("\n")
            self.assertEqual(lines[:5], ["velmor-manifest 1", "role " + role, "version " + version,
                                         "size %d" % len(data), "sha256 " + hashlib.sha256(data).hexdigest()])
            signed = got[:got.index(b"signature ")]
            self.assertEqual(lines[5], "signature " + manifest.sign(seed, signed).hex())
            self.assertEqual(lines[6:], [""])
        self.files(manifests={"/utility/bulk.exe": {"role": "updater", "version": "0.9"}})
        self.assertIn(b"role updater\nversion 0.9\n", self.get("/utility/bulk.exe.manifest"))

    def test_no_manifest_without_its_program(self):
        self.files()
        with self.assertRaises(urllib.error.HTTPError) as caught:
            self.get("/utility/missing.exe.manifest")
        self.assertEqual(caught.exception.code, 404)


if __name__ == "__main__":
    unittest.main()
