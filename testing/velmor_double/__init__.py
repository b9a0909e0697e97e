"""Loopback stand-in for the hosted service, used by the end-to-end tests."""
