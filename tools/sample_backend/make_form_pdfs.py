#!/usr/bin/env python3
"""Writes the small fillable PDF forms kept as fixtures: the sample school's gym forms (blank,
and one signed copy) and the form the media tests fill. Run once after changing a form:
    tools/sample_backend/make_form_pdfs.py
"""
import os
import zlib

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
A4 = (595, 842)


def esc(text):
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


class Pdf:
    def __init__(self):
        self.objects = []

    def add(self, body):
        self.objects.append(body)
        return len(self.objects)

    def reserve(self):
        self.objects.append(None)
        return len(self.objects)

    def set(self, ref, body):
        self.objects[ref - 1] = body

    def stream(self, data, extra=""):
        packed = zlib.compress(data)
        return ("<< /Length %d /Filter /FlateDecode %s>>\nstream\n" % (len(packed), extra)).encode() + packed + b"\nendstream"

    def bytes(self, root):
        out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        offsets = []
        for i, body in enumerate(self.objects, 1):
            offsets.append(len(out))
            data = body if isinstance(body, bytes) else body.encode("latin-1")
            out += b"%d 0 obj\n" % i + data + b"\nendobj\n"
        xref = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(self.objects) + 1)
        for off in offsets:
            out += b"%010d 00000 n \n" % off
        out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(self.objects) + 1, root, xref)
        return bytes(out)


def form(title, lines, fields, signed=None):
    """fields: (kind, name, label, value); kind "text", "memo" (several lines, sized to fit), "sig"
    or "button". signed: name -> text
    drawn into the page for a signed copy (values shown as page text, signatures as a scribble)."""
    pdf = Pdf()
    helv = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    bold = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>")
    pages = pdf.reserve()
    page = pdf.reserve()
    ops = ["BT /F2 18 Tf 56 780 Td (%s) Tj ET" % esc(title)]
    y = 748
    for line in lines:
        ops.append("BT /F1 10 Tf 56 %d Td (%s) Tj ET" % (y, esc(line)))
        y -= 14
    y -= 16
    annots = []
    for kind, name, label, value in fields:
        height = 60 if kind == "sig" else 44 if kind == "memo" else 22
        rect = (200, y - height, 520, y)
        ops.append("BT /F1 10 Tf 56 %d Td (%s) Tj ET" % (y - 15, esc(label)))
        ops.append("0.6 G 0.8 w %d %d %d %d re S" % (rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]))
        if signed and name in signed:
            if kind == "sig":
                ops.append("0 G 2 w 215 %d m 260 %d 280 %d 320 %d c 350 %d 380 %d 430 %d c S"
                           % (y - 40, y - 10, y - 55, y - 30, y - 15, y - 50, y - 25))
            else:
                ops.append("BT /F1 11 Tf 204 %d Td (%s) Tj ET" % (y - 16, esc(signed[name])))
        if not signed:
            entry = "/Type /Annot /Subtype /Widget /T (%s) /Rect [%d %d %d %d] /F 4 /P %d 0 R" % ((esc(name),) + rect + (page,))
            if kind == "text":
                entry += " /FT /Tx /DA (/Helv 11 Tf 0 g) /MK << /BC [0.6 0.6 0.6] >>"
                if value:
                    entry += " /V (%s)" % esc(value)
            elif kind == "memo":
                entry += " /FT /Tx /Ff 4096 /DA (/Helv 0 Tf 0 g) /MK << /BC [0.6 0.6 0.6] >>"
            elif kind == "sig":
                entry += " /FT /Sig"
            else:
                entry += " /FT /Btn /Ff 65536 /MK << /CA (%s) >>" % esc(label)
            annots.append(pdf.add("<< %s >>" % entry))
        y -= height + 18
    content = pdf.add(pdf.stream("\n".join(ops).encode("latin-1")))
    pdf.set(page, "<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %d %d] /Contents %d 0 R "
                  "/Resources << /Font << /F1 %d 0 R /F2 %d 0 R >> >> %s>>"
            % (pages, A4[0], A4[1], content, helv, bold,
               ("/Annots [%s] " % " ".join("%d 0 R" % a for a in annots)) if annots else ""))
    pdf.set(pages, "<< /Type /Pages /Kids [%d 0 R] /Count 1 >>" % page)
    acro = ""
    if annots:
        acro = " /AcroForm << /Fields [%s] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv %d 0 R >> >> >>" % (
            " ".join("%d 0 R" % a for a in annots), helv)
    root = pdf.add("<< /Type /Catalog /Pages %d 0 R%s >>" % (pages, acro))
    return pdf.bytes(root)


def write(path, data):
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(data)
    print("%s (%d bytes)" % (path, len(data)))


INDEMNITY = ("Gym Indemnity", [
    "I use the school gym and its equipment at my own risk.",
    "The school is not liable for injury, loss or damage during gym visits.",
    "Fields marked required must be filled in; sign in the box below.",
], [
    ("text", "member_name_required", "Member name", ""),
    ("text", "id_number_required", "ID number", ""),
    ("text", "emergency_contact", "Emergency contact", ""),
    ("sig", "member_signature_required", "Member signature", ""),
])

MEDICAL = ("Gym Medical Declaration", [
    "Declare any condition the gym instructor should know about.",
    "A witness signs when the member is under 18.",
], [
    ("text", "member_name_required", "Member name", ""),
    ("text", "medical_conditions", "Medical conditions", "None"),
    ("text", "doctor_name", "Doctor", ""),
    ("sig", "member_signature_required", "Member signature", ""),
    ("sig", "witness_signature", "Witness signature", ""),
])

RULES = ("Gym Rules", [
    "1. Wipe every machine down after use.",
    "2. Return weights to their racks.",
    "3. Closed shoes at all times.",
    "4. Members sign in at the door with their member code.",
], [])

SIGNED = {"member_name_required": "Sipho Dlamini", "id_number_required": "0504125800087",
          "emergency_contact": "Nomsa Dlamini 082 555 0142", "member_signature_required": ""}

TEST_FORM = ("Permission Slip", ["A small form for the tests."], [
    ("text", "learner_name", "Learner", "Lerato Dube"),
    ("text", "parent_name_required", "Parent", ""),
    ("text", "required_name", "Alias", ""),
    ("button", "agree", "Agree", ""),
    ("sig", "parent_signature_required", "Parent signature", ""),
    ("sig", "guardian_signature_required", "Guardian signature", ""),
])

NOTE_FORM = ("Excursion Note", ["A form with a box of several lines, for the tests."], [
    ("text", "learner_name", "Learner", ""),
    ("memo", "reason", "Reason", ""),
])

if __name__ == "__main__":
    write("tests/fixtures/sample_school/media/pdfs/Indemnity.pdf", form(*INDEMNITY))
    write("tests/fixtures/sample_school/media/pdfs/Medical.pdf", form(*MEDICAL))
    write("tests/fixtures/sample_school/media/pdfs/Rules.pdf", form(*RULES))
    write("tests/fixtures/sample_school/media/pdfs_signed/Indemnity_17.pdf", form(*INDEMNITY, signed=SIGNED))
    write("tests/fixtures/media/permission_slip.pdf", form(*TEST_FORM))
    write("tests/fixtures/media/excursion_note.pdf", form(*NOTE_FORM))
