; What a cycle's notifications mean. The notifications are replayed in arrival order (_index)
; over one track per item; at the end every track that still says something becomes one "file"
; or "dir" fact. Paths are data only: they are compared and joined, never evaluated.

; Every occurrence of ?from in ?text replaced by ?to.
(deffunction replace-all (?text ?from ?to)
   (bind ?out "")
   (bind ?n (str-length ?from))
   (bind ?i (str-index ?from ?text))
   (while ?i
      (bind ?out (str-cat ?out (sub-string 1 (- ?i 1) ?text) ?to))
      (bind ?text (sub-string (+ ?i ?n) (str-length ?text) ?text))
      (bind ?i (str-index ?from ?text)))
   (str-cat ?out ?text))

; A name part without ":" (a "::" in an instance name would be read as a module), one to one.
(deffunction key-part (?text)
   (replace-all (replace-all ?text "%" "%p") ":" "%c"))

(deffunction place-name (?kind ?sp ?dir ?path ?name)
   (bind ?p (key-part ?path))
   (symbol-to-instance-name
      (sym-cat ?kind ?sp ?dir (str-length ?p) "#" ?p "|" (key-part ?name))))

(deffunction find-track (?kind ?sp ?dir ?path ?name)
   (bind ?p (place-name ?kind ?sp ?dir ?path ?name))
   (if (instance-existp ?p) then (send ?p get-track) else FALSE))

(deffunction set-place (?kind ?t ?sp ?dir ?path ?name)
   (make-instance (place-name ?kind ?sp ?dir ?path ?name) of Place (track ?t)))

(deffunction drop-place (?kind ?sp ?dir ?path ?name)
   (bind ?p (place-name ?kind ?sp ?dir ?path ?name))
   (if (instance-existp ?p) then (send ?p delete)))

(deffunction fresh-p (?t)
   (and (or (eq (send ?t get-created) TRUE) (eq (send ?t get-createdmoved) TRUE))
        (eq (send ?t get-removed) FALSE)))

(deffunction new-track (?sp ?dir ?h ?l ?path ?name)
   (make-instance of Track (dir ?dir) (spaceID ?sp) (fsIDh ?h) (fsIDl ?l) (newfsIDh ?h) (newfsIDl ?l)
      (origPath ?path) (origName ?name) (curPath ?path) (curName ?name)))

(deffunction create-item (?sp ?dir ?h ?l ?path ?name ?moved)
   (bind ?t (find-track L ?sp ?dir ?path ?name))
   (if ?t then
      (modify-instance ?t (newfsIDh ?h) (newfsIDl ?l))
      (return))
   (bind ?r (find-track R ?sp ?dir ?path ?name))
   (if ?r then
      ; removed and made again in the same place: a replacement
      (drop-place R ?sp ?dir ?path ?name)
      (modify-instance ?r (created (if ?moved then FALSE else TRUE)) (createdmoved ?moved)
         (modified FALSE) (newfsIDh ?h) (newfsIDl ?l))
      (set-place L ?r ?sp ?dir ?path ?name)
      (return))
   (bind ?t (new-track ?sp ?dir ?h ?l ?path ?name))
   (modify-instance ?t (created (if ?moved then FALSE else TRUE)) (createdmoved ?moved))
   (set-place L ?t ?sp ?dir ?path ?name))

(deffunction modify-item (?sp ?dir ?h ?l ?nh ?nl ?path ?name)
   (if (eq ?dir TRUE) then (return))
   (bind ?t (find-track L ?sp ?dir ?path ?name))
   (if ?t then
      (if (eq (send ?t get-created) TRUE)
         then (modify-instance ?t (newfsIDh ?nh) (newfsIDl ?nl))
         else (modify-instance ?t (modified TRUE) (newfsIDh ?nh) (newfsIDl ?nl)))
      (return))
   (bind ?t (new-track ?sp ?dir ?h ?l ?path ?name))
   (modify-instance ?t (modified TRUE) (newfsIDh ?nh) (newfsIDl ?nl))
   (set-place L ?t ?sp ?dir ?path ?name))

(deffunction remove-item (?sp ?dir ?h ?l ?path ?name)
   (bind ?t (find-track L ?sp ?dir ?path ?name))
   (if (not ?t) then
      (bind ?t (new-track ?sp ?dir ?h ?l ?path ?name))
      (modify-instance ?t (removed TRUE))
      (set-place R ?t ?sp ?dir ?path ?name)
      (return))
   (drop-place L ?sp ?dir ?path ?name)
   (if (fresh-p ?t) then
      ; made and gone within the cycle: nothing happened
      (send ?t delete)
      (return))
   ; what the archive knows is removed where it knows it
   (bind ?op (send ?t get-origPath))
   (bind ?on (send ?t get-origName))
   (modify-instance ?t (created FALSE) (createdmoved FALSE) (modified FALSE) (removed TRUE)
      (curPath ?op) (curName ?on))
   (set-place R ?t ?sp ?dir ?op ?on))

(deffunction starts-with (?prefix ?text)
   (bind ?n (str-length ?prefix))
   (and (>= (str-length ?text) ?n) (eq (sub-string 1 ?n ?text) ?prefix)))

; Items made or only changed in a directory that then got a new place follow it: their jobs are
; handed over after the directory's own.
(deffunction follow-directory (?t ?sp ?old ?new)
   (do-for-all-instances ((?o Track))
      (and (neq (instance-name ?o) ?t) (eq ?o:spaceID ?sp) (eq ?o:removed FALSE)
           (or (eq ?o:created TRUE) (eq ?o:createdmoved TRUE)
               (and (eq ?o:modified TRUE) (eq ?o:origPath ?o:curPath) (eq ?o:origName ?o:curName)))
           (starts-with ?old ?o:curPath))
      (bind ?np (str-cat ?new (sub-string (+ (str-length ?old) 1) (str-length ?o:curPath) ?o:curPath)))
      (drop-place L ?sp ?o:dir ?o:curPath ?o:curName)
      (set-place L (instance-name ?o) ?sp ?o:dir ?np ?o:curName)
      (modify-instance ?o (origPath ?np) (curPath ?np))))

; A rename gives a file a new name and a directory a new full path; a move gives a file a new
; folder and a directory a new full path.
(deffunction relocate-item (?sp ?dir ?h ?l ?path ?name ?new ?rename)
   (bind ?t (find-track L ?sp ?dir ?path ?name))
   (if ?t then
      (drop-place L ?sp ?dir ?path ?name)
    else
      (bind ?t (new-track ?sp ?dir ?h ?l ?path ?name)))
   (bind ?np ?path)
   (bind ?nn ?name)
   (if (eq ?dir TRUE) then (bind ?np ?new)
    else (if ?rename then (bind ?nn ?new) else (bind ?np ?new)))
   (if (fresh-p ?t)
      then (modify-instance ?t (origPath ?np) (origName ?nn) (curPath ?np) (curName ?nn))
      else (modify-instance ?t (curPath ?np) (curName ?nn)))
   (set-place L ?t ?sp ?dir ?np ?nn)
   (if (and (eq ?dir TRUE) (neq ?path ?np)) then (follow-directory ?t ?sp ?path ?np)))

(defmessage-handler Create process ()
   (create-item ?self:_spaceID ?self:_dir ?self:_fsIDh ?self:_fsIDl ?self:_path ?self:_name FALSE))
(defmessage-handler CreateMoved process ()
   (create-item ?self:_spaceID ?self:_dir ?self:_fsIDh ?self:_fsIDl ?self:_path ?self:_name TRUE))
(defmessage-handler Modify process ()
   (modify-item ?self:_spaceID ?self:_dir ?self:_fsIDh ?self:_fsIDl ?self:_newfsIDh ?self:_newfsIDl
      ?self:_path ?self:_name))
(defmessage-handler Remove process ()
   (remove-item ?self:_spaceID ?self:_dir ?self:_fsIDh ?self:_fsIDl ?self:_path ?self:_name))
(defmessage-handler Rename process ()
   (relocate-item ?self:_spaceID ?self:_dir ?self:_fsIDh ?self:_fsIDl ?self:_path ?self:_name ?self:_new TRUE))
(defmessage-handler Move process ()
   (relocate-item ?self:_spaceID ?self:_dir ?self:_fsIDh ?self:_fsIDl ?self:_path ?self:_name ?self:_new FALSE))

; The parent folder of a full directory path "/a/b/" ("/a/"), and its last name ("b").
(deffunction dir-parent (?full)
   (bind ?n (str-length ?full))
   (loop-for-count (?i 1 (- ?n 1))
      (bind ?k (- ?n ?i))
      (if (eq (sub-string ?k ?k ?full) "/") then (return (sub-string 1 ?k ?full))))
   "")

(deffunction flag (?b) (if ?b then TRUE else FALSE))

(deffunction dir-last (?full)
   (bind ?parent (dir-parent ?full))
   (sub-string (+ (str-length ?parent) 1) (- (str-length ?full) 1) ?full))

; A track that still says something becomes one "file" or "dir" fact.
(defmessage-handler Track conclude ()
   (bind ?c ?self:created)
   (bind ?cm ?self:createdmoved)
   (bind ?m ?self:modified)
   (bind ?r ?self:removed)
   (bind ?op ?self:origPath)
   (bind ?cp ?self:curPath)
   (bind ?on ?self:origName)
   (bind ?cn ?self:curName)
   (if (eq ?self:dir TRUE)
    then
      (bind ?rn (flag (neq (dir-last ?op) (dir-last ?cp))))
      (bind ?mv (flag (neq (dir-parent ?op) (dir-parent ?cp))))
    else
      (bind ?rn (flag (neq ?on ?cn)))
      (bind ?mv (flag (neq ?op ?cp))))
   (if (and (eq ?c FALSE) (eq ?cm FALSE) (eq ?m FALSE) (eq ?r FALSE) (eq ?rn FALSE) (eq ?mv FALSE))
      then (return))
   (if (eq ?self:dir TRUE)
    then
      (assert (dir (created ?c) (createdmoved ?cm) (modified ?m) (removed ?r) (renamed ?rn) (moved ?mv)
         (spaceID ?self:spaceID) (newfsIDh ?self:newfsIDh) (newfsIDl ?self:newfsIDl)
         (fsIDh ?self:fsIDh) (fsIDl ?self:fsIDl) (newPath ?cp) (path ?op)))
    else
      (assert (file (created ?c) (createdmoved ?cm) (modified ?m) (removed ?r) (renamed ?rn) (moved ?mv)
         (spaceID ?self:spaceID) (newfsIDh ?self:newfsIDh) (newfsIDl ?self:newfsIDl)
         (fsIDh ?self:fsIDh) (fsIDl ?self:fsIDl) (newPath ?cp) (newName ?cn) (path ?op) (name ?on)))))

; The notifications in arrival order: each cycle numbers them 1, 2, ... (_index), so one look-up
; by number per step replaces a sort.
(defrule replay-notifications
   (exists (object (is-a Notification)))
   =>
   (bind ?last 0)
   (do-for-all-instances ((?n Notification)) TRUE
      (make-instance (symbol-to-instance-name (sym-cat "arrival-" ?n:_index)) of Arrival
         (notification (instance-name ?n)))
      (if (> ?n:_index ?last) then (bind ?last ?n:_index)))
   (loop-for-count (?i 1 ?last)
      (bind ?a (symbol-to-instance-name (sym-cat "arrival-" ?i)))
      (if (instance-existp ?a) then (send (send ?a get-notification) process)))
   (do-for-all-instances ((?t Track)) TRUE (send ?t conclude)))
